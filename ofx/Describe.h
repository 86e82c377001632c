// What the bundle tells the host of itself: the effect's identity and capabilities, then its clips and
// parameters in each context.
#pragma once

#include "HostSuites.h"

namespace skarvelofx {

OfxStatus Describe(OfxImageEffectHandle descriptor);
OfxStatus DescribeInContext(OfxImageEffectHandle descriptor);

}  // namespace skarvelofx
