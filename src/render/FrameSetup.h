// The render command: parameters to geometry, the copy fast path, and the iteration of the kernel.
#pragma once

#include "host/HostBasics.h"
#include "host/InOutData.h"
#include "render/ParamIndices.h"
#include "render/RenderRequest.h"

// Picks the depth by the output world.
PF_Err RenderOpening(RenderRequest& request);
PF_Err RenderOpening8(RenderRequest& request);
PF_Err RenderOpening16(RenderRequest& request);

// The fixed slider's value at the current time; a failed check-out comes back in err and yields 0.
double ReadFixedParam(PF_InData* inData, PF_ParamIndex index, PF_Err* err);
