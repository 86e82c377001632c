// The actions a host sends an effect instance, each returning the status the host acts on.
#pragma once

#include "HostSuites.h"

namespace skarvelofx {

OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
OfxStatus IsIdentity(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);
OfxStatus RegionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);
OfxStatus RegionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);
OfxStatus ClipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs);

}  // namespace skarvelofx
