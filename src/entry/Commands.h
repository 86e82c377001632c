// The commands the effect answers itself; MainEntry dispatches to these.
#pragma once

#include "host/InOutData.h"
#include "host/ParamDef.h"

PF_Err About(PF_InData* inData, PF_OutData* outData);
PF_Err GlobalSetup(PF_OutData* outData);
PF_Err ParamsSetup(PF_InData* inData, PF_OutData* outData);
PF_Err Render(PF_InData* inData, PF_ParamDef* params[], PF_LayerDef* output);
