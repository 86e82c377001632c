// Host functions the module has no business calling. Every such slot of the host's tables holds a function that
// notes its name here and fails with PF_Err_INVALID_CALLBACK, so a module reading a slot at the wrong offset shows.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "host/HostBasics.h"

namespace effecthost {

// Process-wide: several hosts may run at once, and slots such as host_new_handle carry no effect reference.
void NoteRefusedCall(const char* slot);
std::vector<std::string> RefusedCalls();
bool AnyRefusedCall();
void ClearRefusedCalls();
// The names, comma-separated, or "" when there were none: what a failing test prints.
std::string RefusedCallsText();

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

template <class Fn, const char* Name>
struct Refusing;

template <class R, class... Args, const char* Name>
struct Refusing<R (*)(Args...), Name> {
  static R Call(Args...) {
    NoteRefusedCall(Name);
    return RefusedResult<R>();
  }
};

template <class R, class... Args, const char* Name>
struct Refusing<R (*)(Args..., ...), Name> {
  static R Call(Args..., ...) {
    NoteRefusedCall(Name);
    return RefusedResult<R>();
  }
};

}  // namespace effecthost

// Fills one slot with its refusing function, named prefix.slot.
#define EFFECTHOST_REFUSE(table, prefix, slot)                                       \
  do {                                                                             \
    static constexpr char kSlotName[] = prefix "." #slot;                          \
    (table).slot = &::effecthost::Refusing<decltype((table).slot), kSlotName>::Call; \
  } while (false)
