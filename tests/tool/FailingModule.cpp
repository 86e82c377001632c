// An effect module that sets up fine and fails every render as out of memory: the tool must name the code and
// write nothing.
#include "host/EntryPoints.h"

PF_EXPORT PF_Err MainEntry(PF_Cmd cmd, PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                           PF_LayerDef* /*output*/, void* /*extra*/) {
  return cmd == PF_Cmd_RENDER ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE;
}
