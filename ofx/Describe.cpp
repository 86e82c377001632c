/*
 * Fills in what a host learns of the effect before any instance exists. Describe writes the
 * effect's own properties, its identity and what it can do. DescribeInContext then defines the two
 * clips and hands the descriptor to DefineParams. Both return the host's status as soon as a suite
 * call they depend on fails.
 */
#include "Describe.h"

#include "EffectParams.h"
#include "PluginIdentity.h"
#include "Properties.h"

namespace skarvelofx {

namespace {

// Values take the indices 0, 1, 2 in the order listed: of the two contexts below, Filter lands at
// 0 and General at 1.
void SetStrings(OfxPropertySetHandle props, const char* name, std::initializer_list<const char*> values) {
  int index = 0;
  for (const char* value : values) {
    SetString(props, name, index++, value);
  }
}

// Source and Output both come through here, so they carry the same limits. RGBA is the only layout
// offered because the row conversions read and write four-component pixels.
OfxStatus DefineClip(OfxImageEffectHandle descriptor, const char* name) {
  OfxPropertySetHandle props = nullptr;
  const OfxStatus st = Suites().effects->clipDefine(descriptor, name, &props);
  if (st != kOfxStatOK) {
    return st;
  }
  SetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  SetInt(props, kOfxImageEffectPropSupportsTiles, 0, 1);
  SetInt(props, kOfxImageEffectPropTemporalClipAccess, 0, 0);
  SetInt(props, kOfxImageClipPropOptional, 0, 0);
  // Whole interlaced frames: the opening is one shape over the picture, not one per field.
  SetString(props, kOfxImageClipPropFieldExtraction, 0, kOfxImageFieldBoth);
  return kOfxStatOK;
}

}  // namespace

OfxStatus Describe(OfxImageEffectHandle descriptor) {
  OfxPropertySetHandle props = nullptr;
  const OfxStatus st = Suites().effects->getPropertySet(descriptor, &props);
  if (st != kOfxStatOK) {
    return st;
  }
  SetString(props, kOfxPropLabel, 0, ofxidentity::kLabel);
  SetString(props, kOfxImageEffectPluginPropGrouping, 0, ofxidentity::kGrouping);
  SetString(props, kOfxPropPluginDescription, 0, ofxidentity::kDescription);
  SetInt(props, kOfxPropVersion, 0, static_cast<int>(ofxidentity::kVersionMajor));
  SetInt(props, kOfxPropVersion, 1, static_cast<int>(ofxidentity::kVersionMinor));
  SetString(props, kOfxPropVersionLabel, 0, ofxidentity::kVersionLabel);
  SetStrings(props, kOfxImageEffectPropSupportedContexts,
             {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
  // One for each case of Depth in the image conversions; a depth added here needs a case there
  // too.
  SetStrings(props, kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat});
  SetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
  // The render spreads one frame over the process's threads itself; cutting it into windows would only repeat
  // the Source's conversion for each.
  SetInt(props, kOfxImageEffectPluginPropHostFrameThreading, 0, 0);
  SetInt(props, kOfxImageEffectPropSupportsTiles, 0, 1);
  SetInt(props, kOfxImageEffectPropSupportsMultiResolution, 0, 1);
  SetInt(props, kOfxImageEffectPropTemporalClipAccess, 0, 0);
  SetInt(props, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 0);
  SetInt(props, kOfxImageEffectPropSupportsMultipleClipPARs, 0, 0);
  SetInt(props, kOfxImageEffectPluginPropFieldRenderTwiceAlways, 0, 0);
  return kOfxStatOK;
}

// Whatever the context, the clips and parameters are the same. CreateInstance looks the clips up
// by these two names, so a change here must be made there as well. A failed step skips those after
// it.
OfxStatus DescribeInContext(OfxImageEffectHandle descriptor) {
  OfxStatus st = DefineClip(descriptor, kOfxImageEffectSimpleSourceClipName);
  if (st == kOfxStatOK) {
    st = DefineClip(descriptor, kOfxImageEffectOutputClipName);
  }
  if (st == kOfxStatOK) {
    st = DefineParams(descriptor);
  }
  return st;
}

}  // namespace skarvelofx
