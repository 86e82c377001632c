// One render command, as the command entry hands it to frame setup. Lives on the command's stack.
#pragma once

#include "host/EffectWorld.h"
#include "host/InOutData.h"
#include "host/SuiteCache.h"

struct RenderRequest {
  RenderRequest(PF_InData* inDataIn, PF_EffectWorld* inputIn, PF_EffectWorld* outputIn)
      : inData(inDataIn),
        output(outputIn),
        input(inputIn),
        highQuality(inDataIn->quality == PF_Quality_HI),
        suites(inDataIn->pica_basicP) {}

  PF_InData* inData;
  PF_EffectWorld* output;
  PF_EffectWorld* input;  // the layer of the input parameter
  bool highQuality;
  SuiteCache suites;  // a null basic suite fails the command here, before anything is read
};
