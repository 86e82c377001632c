// Where each parameter sits in the host's parameter array; each index is also the parameter's identifier.
#pragma once

#include "host/HostBasics.h"

enum : PF_ParamIndex {
  PARAM_INPUT = 0,  // the layer, supplied by the host
  PARAM_POINT_A = 1,
  PARAM_POINT_B = 2,
  PARAM_AMOUNT = 3,  // the slider labelled "Skarvel"
  PARAM_COUNT = 4,
};
