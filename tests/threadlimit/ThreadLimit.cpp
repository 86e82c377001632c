// Preloaded into a program to play a process at its thread limit: the first SKARVEL_THREADS_GRANTED calls of
// pthread_create start their thread, every later one fails with EAGAIN, as the system answers at its limit.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<long> gCalls{0};

long Granted() {
  static const long granted = [] {
    const char* text = std::getenv("SKARVEL_THREADS_GRANTED");
    return text != nullptr ? std::strtol(text, nullptr, 10) : -1;
  }();
  return granted;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static const auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  const long granted = Granted();
  if (granted >= 0 && gCalls.fetch_add(1) >= granted) {
    return EAGAIN;
  }
  return real(thread, attr, start, arg);
}
