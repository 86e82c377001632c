// The filter's parameters as frei0r hosts see them, in the order ffmpeg addresses them by position.
#pragma once

namespace skarvelfrei0r {

enum FilterParam : int {
  kPointAX = 0,  // fractions of the frame's width and height
  kPointAY,
  kPointBX,
  kPointBY,
  kAmount,  // the slider as a fraction of its largest value
  kHighQuality,
  kParamCount,
};

struct ParamInfo {
  const char* name;
  int type;  // F0R_PARAM_*
  const char* explanation;
  double dephault;
};

// The slider's largest value, which an amount of 1 stands for.
constexpr double kSliderMax = 250.0;

const ParamInfo& InfoOf(FilterParam index);

// Whether index names one of the parameters; hosts pass any int.
inline bool IsParam(int index) { return index >= 0 && index < kParamCount; }

// The value the filter keeps for what a host passed: a value that is not finite is the default, the amount is held
// to [0, 1], a bool is 1 from 0.5 up and 0 below. Points keep any finite value: they may lie outside the frame.
double Sanitized(FilterParam index, double value);

}  // namespace skarvelfrei0r
