// The effect's parameters as OpenFX hosts show them: two positions on the image plane, the slider and the
// quality switch, all animated.
#pragma once

#include "HostSuites.h"

namespace skarvelofx {

// Script names, which hosts save projects by; the labels are the effect's own.
constexpr const char* kParamPointA = "pointA";
constexpr const char* kParamPointB = "pointB";
constexpr const char* kParamAmount = "skarvel";
constexpr const char* kParamHighQuality = "highQuality";

// The slider's range, as the effect's own slider has it.
constexpr double kAmountMax = 250.0;

struct ParamHandles {
  OfxParamHandle pointA = nullptr;
  OfxParamHandle pointB = nullptr;
  OfxParamHandle amount = nullptr;
  OfxParamHandle highQuality = nullptr;
};

// Points in canonical coordinates; the amount as the host holds it, which may lie outside its range.
struct ParamValues {
  OfxPointD pointA{};
  OfxPointD pointB{};
  double amount = 0.0;
  bool highQuality = true;
};

OfxStatus DefineParams(OfxImageEffectHandle descriptor);
OfxStatus FindParams(OfxImageEffectHandle instance, ParamHandles* handles);
OfxStatus ReadParams(const ParamHandles& handles, OfxTime time, ParamValues* values);

// Why these values cannot be rendered (a point or the slider that is not a number), or null.
const char* RefusedValue(const ParamValues& values);

// The slider held to its range: a host may pass what the user typed.
double AmountInRange(double amount);

}  // namespace skarvelofx
