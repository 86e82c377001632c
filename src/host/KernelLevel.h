// The highest version of its kernels the effect may run: an extension of our own host, so that the one setting that
// holds the host's samplers to the baseline holds the effect's kernels there too. The compositing host has no such
// suite; there the effect runs the version its processor has.
#pragma once

#include <cstdint>

#include "HostBasics.h"

#define kSkarvelHostKernelLevelSuite "Skarvel Host Kernel Level Suite"
constexpr int32_t kSkarvelHostKernelLevelSuiteVersion1 = 1;

// highest_level answers 0 for x86-64 or 3 for x86-64-v3; the effect runs the lower of it and its processor's.
struct SkarvelHostKernelLevelSuite1 {
  A_long (*highest_level)();
};
