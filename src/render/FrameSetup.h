// The render command: parameters to geometry, the copy fast path, and the iteration of the kernel.
#pragma once

#include "host/HostBasics.h"
#include "host/InOutData.h"
#include "render/ParamIndices.h"
#include "render/RenderRequest.h"

// Picks the depth by the output world: float when our host marked it so, else 16-bit when deep, else 8-bit.
PF_Err RenderOpening(RenderRequest& request);
PF_Err RenderOpening8(RenderRequest& request);
PF_Err RenderOpening16(RenderRequest& request);
// Through our own host's float suite; the compositing host never asks for it.
PF_Err RenderOpeningFloat(RenderRequest& request);

// The fixed slider's value at the current time; a failed check-out comes back in err and yields 0.
double ReadFixedParam(PF_InData* inData, PF_ParamIndex index, PF_Err* err);
