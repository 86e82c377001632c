// An allocator for buffers that start as zeros and are filled by many threads.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace effecthost {

// Memory from calloc, which takes large blocks straight from the system, zeroed and untouched; an element made
// without a value is left as it is. A large world's pages are then first written by the threads that fill it,
// rather than all by the one that made it.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>& /*other*/) noexcept {}
  T* allocate(size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) {
      return static_cast<T*>(p);
    }
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t /*n*/) noexcept { std::free(p); }
  template <class U>
  void construct(U* /*p*/) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator& /*a*/, const ZeroedAllocator& /*b*/) { return true; }
  friend bool operator!=(const ZeroedAllocator& /*a*/, const ZeroedAllocator& /*b*/) { return false; }
};

}  // namespace effecthost
