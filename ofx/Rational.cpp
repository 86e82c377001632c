/*
 * Tries one over a whole number, then the smallest fitting denominator up to 1000, then rounds to
 * a fixed denominator of 2^20.
 */
#include "Rational.h"

#include <cmath>

namespace skarvelofx {

PF_RationalScale RationalOf(double value) {
  constexpr double kClose = 1e-12;
  const double inverse = std::round(1.0 / value);
  if (inverse >= 1.0 && std::fabs(1.0 / inverse - value) <= kClose * value) {
    return PF_RationalScale{1, static_cast<A_u_long>(inverse)};
  }
  // 0.75 is no 1/n; it matches at den 4, giving 3/4.
  for (A_u_long den = 1; den <= 1000; ++den) {
    const double num = std::round(value * den);
    if (std::fabs(num / den - value) <= kClose * value) {
      return PF_RationalScale{static_cast<A_long>(num), den};
    }
  }
  constexpr A_u_long kFine = 1u << 20;
  return PF_RationalScale{static_cast<A_long>(std::round(value * kFine)), kFine};
}

}  // namespace skarvelofx
