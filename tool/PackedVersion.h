// The version a module reports from global setup, in the host's packed form: major from bit 19, minor from 15,
// bug fix from 11, stage from 9, build below.
#pragma once

#include <string>

#include "host/HostBasics.h"

namespace skarveltool {

struct PackedVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned bug = 0;
  unsigned stage = 0;  // 0 development, 1 alpha, 2 beta, 3 release
  unsigned build = 0;
};

PackedVersion UnpackVersion(A_u_long packed);

// "development", "alpha", "beta" or "release".
const char* StageName(unsigned stage);

// "1.6.0", with the stage and build after it unless it is a release of build 0.
std::string ShortVersion(const PackedVersion& version);

}  // namespace skarveltool
