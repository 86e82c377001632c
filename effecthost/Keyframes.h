// A value that may change over time: keyframes at host times, linear between them, held beyond them.
#pragma once

#include <vector>

#include "host/HostBasics.h"

namespace effecthost {

struct Keyframe {
  A_long time;  // in the host's time units
  double value;
};

class Track {
 public:
  Track() = default;
  explicit Track(double constant) : keys_{{0, constant}} {}
  explicit Track(std::vector<Keyframe> keys);  // sorted by time here

  bool empty() const { return keys_.empty(); }
  double At(A_long time) const;

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace effecthost
