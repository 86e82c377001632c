// Host functions the module has no business calling. Every such slot of the host's tables holds a function that
// notes its name and fails with PF_Err_INVALID_CALLBACK, so a module reading a slot at the wrong offset shows.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "host/InOutData.h"

namespace effecthost {

// The refused calls of one host, or of the slots that carry no effect reference. Keeps the first names and counts
// the rest, so a module that calls a refused slot per pixel costs bounded memory.
class RefusedCalls {
 public:
  static constexpr size_t kKept = 16;

  void Note(const char* slot) noexcept;
  bool Any() const noexcept { return count_.load(std::memory_order_acquire) != 0; }
  // The names, comma-separated, with how many more were not kept; "" when there were none.
  std::string Text() const;
  std::vector<std::string> Names() const;
  void Clear() noexcept;

 private:
  mutable std::mutex mutex_;
  std::array<const char*, kKept> kept_{};
  std::atomic<size_t> count_{0};
};

// Slots such as host_new_handle or the basic suite's AllocateBlock carry no effect reference: their calls are noted
// here, for the program to check beside its host's own. No host's render fails on them.
RefusedCalls& UnattributedRefusedCalls();

// Called with each refused slot's name as it is noted, whoever it is for; null to stop. For a test program that
// checks every host it made.
using RefusedCallObserver = void (*)(const char* slot);
// Returns the observer it replaces.
RefusedCallObserver ObserveRefusedCalls(RefusedCallObserver observer);

// The record that a refused call with this first argument belongs to: the host's for an effect reference or an
// in_data, the unattributed one otherwise.
RefusedCalls& RefusedCallsFor(PF_ProgPtr effectRef) noexcept;
RefusedCalls& RefusedCallsFor(PF_InData* inData) noexcept;
template <class First>
RefusedCalls& RefusedCallsFor(First) noexcept {
  return UnattributedRefusedCalls();
}

void NoteRefusedCall(RefusedCalls& record, const char* slot) noexcept;

template <class R>
R RefusedResult() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, PF_Err>) {
    return PF_Err_INVALID_CALLBACK;
  } else {
    return R{};
  }
}

template <class... Args>
RefusedCalls& RecordOf(Args... args) noexcept {
  if constexpr (sizeof...(Args) == 0) {
    return UnattributedRefusedCalls();
  } else {
    return [](auto first, auto...) -> RefusedCalls& { return RefusedCallsFor(first); }(args...);
  }
}

template <class Fn, const char* Name>
struct Refusing;

template <class R, class... Args, const char* Name>
struct Refusing<R (*)(Args...), Name> {
  static R Call(Args... args) noexcept {
    NoteRefusedCall(RecordOf<Args...>(args...), Name);
    return RefusedResult<R>();
  }
};

template <class R, class... Args, const char* Name>
struct Refusing<R (*)(Args..., ...), Name> {
  static R Call(Args... args, ...) noexcept {
    NoteRefusedCall(RecordOf<Args...>(args...), Name);
    return RefusedResult<R>();
  }
};

}  // namespace effecthost

// Fills one slot with its refusing function, named prefix.slot.
#define EFFECTHOST_REFUSE(table, prefix, slot)                                         \
  do {                                                                               \
    static constexpr char kSlotName[] = prefix "." #slot;                            \
    (table).slot = &::effecthost::Refusing<decltype((table).slot), kSlotName>::Call; \
  } while (false)
