// The actions that come before a render: what the output covers, what of the Source it reads, its
// premultiplication, and when the Source passes through unchanged.
#include <cmath>

#include "Actions.h"
#include "EffectParams.h"
#include "Instance.h"
#include "Properties.h"

namespace skarvelofx {

namespace {

// Points closer than this, in canonical coordinates (the effect's frame units), make no opening.
constexpr double kCoincident = 0.001;

// The Source's region of definition at the action's time, set in outArgs under name.
OfxStatus SetSourceRegion(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs,
                          const char* name) {
  const Instance* instance = InstanceOf(effect);
  const OfxTime time = DoubleOf(inArgs, kOfxPropTime, 0, 0.0);
  OfxRectD rod{};
  if (instance == nullptr || Suites().effects->clipGetRegionOfDefinition(instance->source, time, &rod) != kOfxStatOK) {
    return kOfxStatReplyDefault;
  }
  const double v[4] = {rod.x1, rod.y1, rod.x2, rod.y2};
  SetDoubles(outArgs, name, 4, v);
  return kOfxStatOK;
}

}  // namespace

OfxStatus IsIdentity(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  const Instance* instance = InstanceOf(effect);
  if (instance == nullptr) {
    return kOfxStatErrBadHandle;
  }
  ParamValues values;
  // Values that cannot be rendered go to the render, which says why.
  if (ReadParams(instance->params, DoubleOf(inArgs, kOfxPropTime, 0, 0.0), &values) != kOfxStatOK ||
      RefusedValue(values) != nullptr) {
    return kOfxStatReplyDefault;
  }
  const double distance = std::hypot(values.pointB.x - values.pointA.x, values.pointB.y - values.pointA.y);
  if (AmountInRange(values.amount) > 0.0 && !(distance < kCoincident)) {
    return kOfxStatReplyDefault;
  }
  SetString(outArgs, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
  return kOfxStatOK;
}

// The output covers what the Source does: the opening moves pixels within it and makes none beyond it.
OfxStatus RegionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  return SetSourceRegion(effect, inArgs, outArgs, kOfxImageEffectPropRegionOfDefinition);
}

// Any output pixel may sample the Source anywhere between the points, so every tile reads all of it.
OfxStatus RegionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
  const std::string name = std::string(kOfxImageClipPropRoIPrefix) + kOfxImageEffectSimpleSourceClipName;
  return SetSourceRegion(effect, inArgs, outArgs, name.c_str());
}

// The opening makes transparent pixels, so the output is never opaque: premultiplied when the Source is, else
// straight.
OfxStatus ClipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs) {
  const Instance* instance = InstanceOf(effect);
  OfxPropertySetHandle clip = nullptr;
  if (instance == nullptr || Suites().effects->clipGetPropertySet(instance->source, &clip) != kOfxStatOK) {
    return kOfxStatReplyDefault;
  }
  const bool premultiplied = StringOf(clip, kOfxImageEffectPropPreMultiplication, 0, "") == kOfxImagePreMultiplied;
  SetString(outArgs, kOfxImageEffectPropPreMultiplication, 0,
            premultiplied ? kOfxImagePreMultiplied : kOfxImageUnPreMultiplied);
  return kOfxStatOK;
}

}  // namespace skarvelofx
