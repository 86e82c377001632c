/*
 * Defines the effect's four parameters on a descriptor, finds their handles on an instance and
 * reads their values at a given time. The script names join these stages: each parameter is
 * defined and later looked up by the same constant. ReadParams hands values on as the host gives
 * them; refusing those that are not numbers and holding the slider to its range are separate
 * steps, RefusedValue and AmountInRange.
 */
#include "EffectParams.h"

#include <algorithm>
#include <cmath>

#include "Properties.h"

namespace skarvelofx {

namespace {

// Every parameter is defined with its label, hint and script name, and animates.
OfxStatus DefineParam(OfxParamSetHandle set, const char* type, const char* name, const char* label, const char* hint,
                      OfxPropertySetHandle* props) {
  // On success props receives the new parameter's property set, through which callers add what is
  // particular to its type; on failure they must not use it.
  const OfxStatus st = Suites().params->paramDefine(set, type, name, props);
  if (st != kOfxStatOK) {
    return st;
  }
  SetString(*props, kOfxPropLabel, 0, label);
  SetString(*props, kOfxParamPropHint, 0, hint);
  SetString(*props, kOfxParamPropScriptName, 0, name);
  SetInt(*props, kOfxParamPropAnimates, 0, 1);
  return kOfxStatOK;
}

// x and y are fractions of the project's size. With square pixels and the origin at 0, 0, the
// default 0.25, 0.5 in a 1920 by 1080 project puts the point at 480, 540.
OfxStatus DefinePoint(OfxParamSetHandle set, const char* name, const char* label, const char* hint, double x,
                      double y) {
  OfxPropertySetHandle props = nullptr;
  const OfxStatus st = DefineParam(set, kOfxParamTypeDouble2D, name, label, hint, &props);
  if (st != kOfxStatOK) {
    return st;
  }
  SetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
  // Only the default is a fraction of the project; the host turns it into canonical coordinates.
  SetString(props, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
  const double dephault[2] = {x, y};
  SetDoubles(props, kOfxParamPropDefault, 2, dephault);
  SetInt(props, kOfxParamPropUseHostOverlayHandle, 0, 1);
  return kOfxStatOK;
}

// The last argument is null because only the handle is wanted, not the parameter's property set.
OfxStatus HandleOf(OfxParamSetHandle set, const char* name, OfxParamHandle* handle) {
  return Suites().params->paramGetHandle(set, name, handle, nullptr);
}

}  // namespace

OfxStatus DefineParams(OfxImageEffectHandle descriptor) {
  const HostSuites& s = Suites();
  OfxParamSetHandle set = nullptr;
  OfxStatus st = s.effects->getParamSet(descriptor, &set);
  if (st != kOfxStatOK) {
    return st;
  }
  // Normalised y runs up from the bottom as canonical y does: half height is the middle either way.
  st = DefinePoint(set, kParamPointA, "Point A", "One end of the opening", 0.25, 0.5);
  if (st == kOfxStatOK) {
    st = DefinePoint(set, kParamPointB, "Point B", "The other end of the opening", 0.75, 0.5);
  }
  if (st != kOfxStatOK) {
    return st;
  }

  // Shared by the slider and the switch: it stands for the slider until the second DefineParam
  // succeeds, so the slider's properties have to be set before that call.
  OfxPropertySetHandle props = nullptr;
  st = DefineParam(set, kOfxParamTypeDouble, kParamAmount, "Skarvel",
                   "How far the opening is pulled apart: 0 leaves the picture as it is", &props);
  if (st != kOfxStatOK) {
    return st;
  }
  SetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypePlain);
  SetDouble(props, kOfxParamPropDefault, 0, 0.0);
  SetDouble(props, kOfxParamPropMin, 0, 0.0);
  SetDouble(props, kOfxParamPropMax, 0, kAmountMax);
  SetDouble(props, kOfxParamPropDisplayMin, 0, 0.0);
  SetDouble(props, kOfxParamPropDisplayMax, 0, kAmountMax);
  SetDouble(props, kOfxParamPropIncrement, 0, 1.0);

  st = DefineParam(set, kOfxParamTypeBoolean, kParamHighQuality, "High quality",
                   "A soft edge and each pixel's footprint averaged; off renders draft", &props);
  if (st != kOfxStatOK) {
    return st;
  }
  SetInt(props, kOfxParamPropDefault, 0, 1);
  return kOfxStatOK;
}

// Handles are filled one after another, so a failure leaves the earlier ones set and the later
// ones untouched. The result is usable only when kOfxStatOK comes back.
OfxStatus FindParams(OfxImageEffectHandle instance, ParamHandles* handles) {
  OfxParamSetHandle set = nullptr;
  OfxStatus st = Suites().effects->getParamSet(instance, &set);
  if (st == kOfxStatOK) {
    st = HandleOf(set, kParamPointA, &handles->pointA);
  }
  if (st == kOfxStatOK) {
    st = HandleOf(set, kParamPointB, &handles->pointB);
  }
  if (st == kOfxStatOK) {
    st = HandleOf(set, kParamAmount, &handles->amount);
  }
  if (st == kOfxStatOK) {
    st = HandleOf(set, kParamHighQuality, &handles->highQuality);
  }
  return st;
}

// paramGetValueAtTime takes variable arguments, so the compiler does not check these pointers
// against the parameter's type: a 2D double needs two pointers to double, the slider one. Changing
// a field's type in ParamValues would still compile and have the host write the wrong size.
OfxStatus ReadParams(const ParamHandles& handles, OfxTime time, ParamValues* values) {
  const OfxParameterSuiteV1& p = *Suites().params;
  OfxStatus st = p.paramGetValueAtTime(handles.pointA, time, &values->pointA.x, &values->pointA.y);
  if (st == kOfxStatOK) {
    st = p.paramGetValueAtTime(handles.pointB, time, &values->pointB.x, &values->pointB.y);
  }
  if (st == kOfxStatOK) {
    st = p.paramGetValueAtTime(handles.amount, time, &values->amount);
  }
  // The host writes a boolean as an int, which would overrun a bool, so it is read here and
  // converted after. Starting at 1 leaves high quality on when an earlier read failed and this one
  // is skipped.
  int high = 1;
  if (st == kOfxStatOK) {
    st = p.paramGetValueAtTime(handles.highQuality, time, &high);
  }
  values->highQuality = high != 0;
  return st;
}

const char* RefusedValue(const ParamValues& values) {
  if (!std::isfinite(values.pointA.x) || !std::isfinite(values.pointA.y)) {
    return "Point A is not a number: set both of its coordinates";
  }
  if (!std::isfinite(values.pointB.x) || !std::isfinite(values.pointB.y)) {
    return "Point B is not a number: set both of its coordinates";
  }
  // Infinity is let through here, unlike in the points, because AmountInRange can still bring it
  // to an end of the range.
  if (std::isnan(values.amount)) {
    return "Skarvel is not a number: set it from 0 to 250";
  }
  return nullptr;
}

// 300 becomes 250 and -5 becomes 0. A NaN compares false with both limits, so clamping cannot
// bring it into range; RefusedValue has to be asked first.
double AmountInRange(double amount) { return std::clamp(amount, 0.0, kAmountMax); }

}  // namespace skarvelofx
