#include "entry/Commands.h"
#include "render/FrameSetup.h"
#include "render/ParamIndices.h"
#include "render/RenderRequest.h"

// The request, and the suites its cache acquired, end with this call, also when an exception passes.
PF_Err Render(PF_InData* inData, PF_ParamDef* params[], PF_LayerDef* output) {
  RenderRequest request(inData, &params[PARAM_INPUT]->u.ld, output);
  return RenderOpening(request);
}
