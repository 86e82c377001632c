/*
 * Takes a packed version apart by shift and mask and words the parts for people.
 */
#include "PackedVersion.h"

#include <cstdio>

namespace skarveltool {

PackedVersion UnpackVersion(A_u_long packed) {
  PackedVersion v;
  // Major is left unmasked, so every bit from 19 up counts: 722432 (524288 + 196608 + 1536)
  // unpacks to 1.6.0, stage 3, build 0.
  v.major = static_cast<unsigned>(packed >> 19);
  v.minor = static_cast<unsigned>((packed >> 15) & 0xF);
  v.bug = static_cast<unsigned>((packed >> 11) & 0xF);
  v.stage = static_cast<unsigned>((packed >> 9) & 0x3);
  v.build = static_cast<unsigned>(packed & 0x1FF);
  return v;
}

const char* StageName(unsigned stage) {
  static const char* const kStages[] = {"development", "alpha", "beta", "release"};
  // UnpackVersion's two-bit stage always fits the table; the test covers a PackedVersion filled
  // another way.
  return stage < 4 ? kStages[stage] : "unknown";
}

std::string ShortVersion(const PackedVersion& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u", v.major, v.minor, v.bug);
  std::string s(text);
  if (v.stage != 3 || v.build != 0) {
    std::snprintf(text, sizeof text, " %s, build %u", StageName(v.stage), v.build);
    s += text;
  }
  return s;
}

}  // namespace skarveltool
