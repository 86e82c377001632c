/*
 * Keeps the constant table of parameters and cleans the values hosts pass. FilterInstance starts
 * from the table's defaults and stores only what Sanitized returns, so ApplyParams scales finite
 * numbers.
 */
#include "FilterParams.h"

#include <frei0r.h>

#include <algorithm>
#include <cmath>

namespace skarvelfrei0r {

namespace {

// Doubles rather than frei0r positions: MLT passes no value set on a position.
constexpr ParamInfo kParams[kParamCount] = {
    {"Point A X", F0R_PARAM_DOUBLE, "Point A across, as a fraction of the frame's width", 0.25},
    {"Point A Y", F0R_PARAM_DOUBLE, "Point A down, as a fraction of the frame's height", 0.5},
    {"Point B X", F0R_PARAM_DOUBLE, "Point B across, as a fraction of the frame's width", 0.75},
    {"Point B Y", F0R_PARAM_DOUBLE, "Point B down, as a fraction of the frame's height", 0.5},
    {"Skarvel", F0R_PARAM_DOUBLE, "How far the opening is pulled apart: 0.4 is 100, 1 is the largest, 250", 0.0},
    {"High quality", F0R_PARAM_BOOL, "A soft edge and each pixel's footprint averaged (true), or draft", 1.0},
};

}  // namespace

// Unchecked: index must be below kParamCount, and the table's rows must keep the enum's order.
const ParamInfo& InfoOf(FilterParam index) { return kParams[index]; }

double Sanitized(FilterParam index, double value) {
  // Tested first because clamp hands NaN back, and NaN, unequal even to itself, would mark the
  // values changed on every SetParam.
  if (!std::isfinite(value)) {
    return kParams[index].dephault;
  }
  switch (index) {
    case kAmount:
      return std::clamp(value, 0.0, 1.0);
    case kHighQuality:
      return value >= 0.5 ? 1.0 : 0.0;
    default:
      return value;
  }
}

}  // namespace skarvelfrei0r
