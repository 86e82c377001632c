/*
 * Gives a value at any time from a set of keyframes, sorting them once at construction and then
 * interpolating linearly between the two around that time.
 */
#include "Keyframes.h"

#include <algorithm>

namespace effecthost {

Track::Track(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // Stable, so keys at the same time keep the order they were given in.
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

double Track::At(A_long time) const {
  if (keys_.empty()) {
    return 0.0;
  }
  if (time <= keys_.front().time) {
    return keys_.front().value;
  }
  if (time >= keys_.back().time) {
    return keys_.back().value;
  }
  // Finds the first key later than time. The tests above ensure that it exists and has a key
  // before it, and that their times differ, so the division is sound. Keys of 0 at time 10 and 100
  // at time 20 give 50 at 15.
  const auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                     [](A_long t, const Keyframe& key) { return t < key.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  const double t = static_cast<double>(time - a.time) / static_cast<double>(b.time - a.time);
  return a.value + (b.value - a.value) * t;
}

}  // namespace effecthost
