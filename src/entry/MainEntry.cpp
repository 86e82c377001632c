/*
 * Hands each host command to its handler with just the arguments that handler takes, and turns an
 * exception into the error code the host receives.
 */
#include <new>

#include "entry/Commands.h"
#include "host/EntryPoints.h"

namespace {

PF_Err Dispatch(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef* output) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return About(inData, outData);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(outData);
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(inData, outData);
    case PF_Cmd_RENDER:
      return Render(inData, params, output);
    default:
      // A command without a handler, such as PF_Cmd_FRAME_SETUP (10), counts as success.
      return PF_Err_NONE;
  }
}

}  // namespace

// The one place exceptions stop: nothing thrown in the effect may unwind into the host.
PF_EXPORT PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                           PF_LayerDef* output, void* /*extra*/) {
  try {
    return Dispatch(cmd, in_data, out_data, params, output);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (PF_Err thrown) {
    // A thrown PF_Err reaches the host unchanged, so nested code can end a command with a precise
    // code.
    return thrown;
  } catch (...) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
}
