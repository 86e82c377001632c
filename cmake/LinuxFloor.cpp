// The oldest definitions of the few C library functions whose newest versions came after glibc 2.28, for the binaries
// other programs load. The linker sends every call of these names here (--wrap, LinuxFloor.cmake), and each goes on
// to the version that glibc 2.28 also has: on a newer glibc the same function, kept for binaries linked long ago.
// Threads and dlopen lived in libpthread and libdl until 2.34; those libraries are named for the older systems.

#include <unistd.h>

#include <cstdlib>

extern "C" {

#define SKARVEL_FLOOR(ret, name, params, args)                                    \
  ret skarvel_floor_##name params;                                                \
  __asm__(".symver skarvel_floor_" #name "," #name "@GLIBC_2.2.5");               \
  __attribute__((visibility("hidden"))) ret __wrap_##name params { return skarvel_floor_##name args; }

// Since 2.29 and 2.35 without the wrappers that set errno; the same results.
SKARVEL_FLOOR(double, exp, (double x), (x))
SKARVEL_FLOOR(double, log, (double x), (x))
SKARVEL_FLOOR(double, pow, (double x, double y), (x, y))
SKARVEL_FLOOR(double, hypot, (double x, double y), (x, y))

// Moved from libdl and libpthread into the C library in 2.34.
SKARVEL_FLOOR(void*, dlopen, (const char* file, int mode), (file, mode))
SKARVEL_FLOOR(void*, dlsym, (void* handle, const char* name), (handle, name))
SKARVEL_FLOOR(char*, dlerror, (void), ())
SKARVEL_FLOOR(int, dlclose, (void* handle), (handle))

typedef unsigned long FloorThread;
typedef unsigned int FloorKey;
struct FloorAttributes;
SKARVEL_FLOOR(int, pthread_create,
              (FloorThread * thread, const FloorAttributes* attributes, void* (*start)(void*), void* argument),
              (thread, attributes, start, argument))
SKARVEL_FLOOR(int, pthread_detach, (FloorThread thread), (thread))
SKARVEL_FLOOR(int, pthread_join, (FloorThread thread, void** result), (thread, result))
SKARVEL_FLOOR(int, pthread_once, (int* once, void (*init)(void)), (once, init))
SKARVEL_FLOOR(int, pthread_key_create, (FloorKey * key, void (*destroy)(void*)), (key, destroy))
SKARVEL_FLOOR(int, __pthread_key_create, (FloorKey * key, void (*destroy)(void*)), (key, destroy))
SKARVEL_FLOOR(int, pthread_key_delete, (FloorKey key), (key))
SKARVEL_FLOOR(void*, pthread_getspecific, (FloorKey key), (key))
SKARVEL_FLOOR(int, pthread_setspecific, (FloorKey key, const void* value), (key, value))

// The static C++ runtime's random_device can draw on this (new in 2.36), which nothing of ours makes; the same
// bytes come from getentropy (2.25), and a system without them ends the process as glibc's own does.
__attribute__((visibility("hidden"))) unsigned int __wrap_arc4random(void) {
  unsigned int value = 0;
  if (getentropy(&value, sizeof value) != 0) {
    std::abort();
  }
  return value;
}

// The C++ runtime asks this (since 2.32) whether the process has one thread, to skip atomic reference counts. Our
// own answer is always "no": every count is atomic, right on any number of threads.
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
}
