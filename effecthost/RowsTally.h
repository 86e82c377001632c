// Which rows of a render's output a RowsDone listener has converted, marked from iterate's threads: a frame is
// complete when each row the render covers was converted exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/HostBasics.h"

namespace effecthost {

class RowsTally {
 public:
  // rows unmarked, before a render; throws std::bad_alloc.
  void Reset(A_long rows) {
    marks_.assign(static_cast<size_t>(rows), 0);
    marked_.store(0, std::memory_order_relaxed);
    twice_.store(false, std::memory_order_relaxed);
  }
  // Rows [top, bottom), converted by the calling thread; a row marked before makes the frame incomplete.
  void Mark(A_long top, A_long bottom) noexcept {
    for (A_long y = top; y < bottom; ++y) {
      uint8_t& mark = marks_[static_cast<size_t>(y)];
      if (mark != 0) {
        twice_.store(true, std::memory_order_relaxed);
      }
      mark = 1;
    }
    marked_.fetch_add(bottom - top, std::memory_order_relaxed);
  }
  bool any() const { return marked_.load() != 0; }
  // As many rows marked as rows, none of them twice.
  bool EachOnce(A_long rows) const { return marked_.load() == rows && !twice_.load(); }

 private:
  std::vector<uint8_t> marks_;
  std::atomic<A_long> marked_{0};
  std::atomic<bool> twice_{false};
};

}  // namespace effecthost
