// OpenFX's render scale and pixel aspect ratio are doubles; the host library takes them as the effect's host
// hands them over, as fractions.
#pragma once

#include "host/HostBasics.h"

namespace skarvelofx {

// value as a fraction: exact for 1/n and for fractions of a denominator up to 1000 (the scales and aspect ratios
// hosts use), else within 2^-20 of it. value must be finite and in (2^-20, 1000].
PF_RationalScale RationalOf(double value);

}  // namespace skarvelofx
