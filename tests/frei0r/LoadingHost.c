// A frei0r host in C that loads the filter as ffmpeg, MLT and GStreamer do (dlopen, dlsym, f0r_*) inside the
// process a real host brings: an allocation failing on the first frame, another filter's f0r_update loaded first,
// no static TLS left, a narrow affinity mask and many instances.
//
//   loading_host alloc FILTER N                    the Nth world-sized calloc of frame 0 fails
//   loading_host other-update FILTER STUB          STUB, defining f0r_update, is loaded first with RTLD_GLOBAL
//   loading_host static-tls FILTER DIR FILLER...   copies of each filler in DIR loaded until the loader refuses one
//   loading_host threads FILTER 2|all              threads of one instance and of ten, on two CPUs or on the mask
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kWidth = 64, kHeight = 48, kPixels = kWidth * kHeight, kAmount = 4 };

static const char* gCase = "";

static void Fail(const char* what) {
  fprintf(stderr, "loading_host %s: %s\n", gCase, what);
  exit(1);
}

// What a host takes from a filter.
typedef struct {
  void* handle;
  void* (*construct)(unsigned, unsigned);
  void (*destruct)(void*);
  void (*setParam)(void*, void*, int);
  void (*update)(void*, double, const uint32_t*, uint32_t*);
  void (*update2)(void*, double, const uint32_t*, const uint32_t*, const uint32_t*, uint32_t*);
} Filter;

static void* Find(void* handle, const char* name) {
  void* fn = dlsym(handle, name);
  if (fn == NULL) {
    Fail(name);
  }
  return fn;
}

static Filter Load(const char* path) {
  Filter f;
  f.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (f.handle == NULL) {
    Fail(dlerror());
  }
  *(void**)&f.construct = Find(f.handle, "f0r_construct");
  *(void**)&f.destruct = Find(f.handle, "f0r_destruct");
  *(void**)&f.setParam = Find(f.handle, "f0r_set_param_value");
  *(void**)&f.update = Find(f.handle, "f0r_update");
  *(void**)&f.update2 = Find(f.handle, "f0r_update2");
  return f;
}

// An instance whose slider is up, so that a rendered frame differs from its input.
static void* Construct(const Filter* f) {
  void* instance = f->construct(kWidth, kHeight);
  if (instance == NULL) {
    Fail("f0r_construct returned no instance");
  }
  double amount = 0.4;
  f->setParam(instance, &amount, kAmount);
  return instance;
}

// Opaque pixels whose colour is their position.
static void Ramp(uint32_t* frame) {
  for (int i = 0; i < kPixels; ++i) {
    const uint32_t x = (uint32_t)(i % kWidth) * 4u;
    const uint32_t y = (uint32_t)(i / kWidth) * 5u;
    frame[i] = 0xFF000000u | (x << 16) | (y << 8) | ((x + y) & 0xFFu);
  }
}

static int SameFrame(const uint32_t* a, const uint32_t* b) { return memcmp(a, b, sizeof(uint32_t) * kPixels) == 0; }

static uint32_t gIn[kPixels];
static uint32_t gOut[kPixels];
static uint32_t gReference[kPixels];

// calloc, failing the Nth call of at least gLargeBytes while armed: the filter's worlds come from calloc. Not where a
// sanitizer's runtime owns the allocator.
static size_t gLargeBytes;
static int gFailLargeCall;
static int gLargeCalls;

#if defined(SKARVEL_OWN_CALLOC)
extern void* __libc_calloc(size_t count, size_t size);

void* calloc(size_t count, size_t size) {
  size_t bytes = 0;
  if (gFailLargeCall != 0 && !__builtin_mul_overflow(count, size, &bytes) && bytes >= gLargeBytes &&
      ++gLargeCalls == gFailLargeCall) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, size);
}
#endif

// Frame 0 with the Nth world failing passes through with its one line; frame 1 and on render as an instance that
// never failed renders.
static void AllocationFails(const char* filterPath, int failing) {
  const Filter f = Load(filterPath);
  Ramp(gIn);
  void* reference = Construct(&f);
  f.update(reference, 0.0, gIn, gReference);
  if (SameFrame(gReference, gIn)) {
    Fail("the reference instance left the frame unchanged");
  }
  void* instance = Construct(&f);

  FILE* printed = tmpfile();
  const int savedStderr = dup(2);
  if (printed == NULL || savedStderr < 0) {
    Fail("cannot capture standard error");
  }
  fflush(stderr);
  dup2(fileno(printed), 2);
  gLargeBytes = sizeof(uint32_t) * kPixels;
  gLargeCalls = 0;
  gFailLargeCall = failing;
  f.update(instance, 0.0, gIn, gOut);
  gFailLargeCall = 0;
  fflush(stderr);
  dup2(savedStderr, 2);
  if (gLargeCalls < failing) {
    Fail("frame 0 asked for fewer worlds than the one meant to fail");
  }
  char line[512] = "";
  rewind(printed);
  if (fgets(line, sizeof line, printed) == NULL || strstr(line, "OUT_OF_MEMORY") == NULL) {
    Fail("frame 0 printed no line naming PF_Err_OUT_OF_MEMORY");
  }
  if (!SameFrame(gOut, gIn)) {
    Fail("frame 0, without its world, did not pass through unchanged");
  }
  for (int frame = 1; frame <= 2; ++frame) {
    memset(gOut, 0, sizeof gOut);
    f.update(instance, frame / 25.0, gIn, gOut);
    if (!SameFrame(gOut, gReference)) {
      Fail("a frame after the failed one differs from an instance's that never failed");
    }
  }
  f.destruct(instance);
  f.destruct(reference);
}

// f0r_update2 renders with the filter's own code, never the f0r_update of a filter loaded before it.
static void OtherUpdateLoadedFirst(const char* filterPath, const char* stubPath) {
  void* stub = dlopen(stubPath, RTLD_NOW | RTLD_GLOBAL);
  if (stub == NULL) {
    Fail(dlerror());
  }
  const int* stubUpdates = Find(stub, "stub_updates");
  const Filter f = Load(filterPath);
  Ramp(gIn);
  void* instance = Construct(&f);
  f.update(instance, 0.0, gIn, gReference);
  f.update2(instance, 0.0, gIn, NULL, NULL, gOut);
  if (*stubUpdates != 0) {
    Fail("f0r_update2 called the other filter's f0r_update");
  }
  if (SameFrame(gOut, gIn) || !SameFrame(gOut, gReference)) {
    Fail("f0r_update2 did not render the frame f0r_update renders");
  }
  f.destruct(instance);
}

static void CopyFile(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  FILE* out = fopen(to, "wb");
  if (in == NULL || out == NULL) {
    Fail("cannot copy a filler");
  }
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (fwrite(buffer, 1, n, out) != n) {
      Fail("cannot copy a filler");
    }
  }
  fclose(in);
  if (fclose(out) != 0) {
    Fail("cannot copy a filler");
  }
}

// Each filler, largest first, is loaded copy after copy until the loader finds no static TLS for one; the last
// and smallest leaves not a byte. The filter loaded then must render the frame that a copy of it loaded before,
// its thread-locals in static TLS, renders.
static void NoStaticTlsLeft(const char* filterPath, const char* dir, char** fillers, int fillerCount) {
  char early[4096];
  snprintf(early, sizeof early, "%s/early-filter.so", dir);
  CopyFile(filterPath, early);
  const Filter before = Load(early);
  Ramp(gIn);
  void* reference = Construct(&before);
  before.update(reference, 0.0, gIn, gReference);
  before.destruct(reference);
  for (int i = 0; i < fillerCount; ++i) {
    int loaded = 0;
    for (;; ++loaded) {
      if (loaded == 4096) {
        Fail("4096 copies of a filler loaded without filling the static TLS block");
      }
      char copy[4096];
      snprintf(copy, sizeof copy, "%s/filler-%d-%d.so", dir, i, loaded);
      CopyFile(fillers[i], copy);
      if (dlopen(copy, RTLD_NOW | RTLD_LOCAL) == NULL) {
        const char* why = dlerror();
        if (strstr(why, "static TLS") == NULL) {
          Fail(why);
        }
        break;
      }
    }
    printf("%s: %d copies loaded before the static TLS block was full\n", fillers[i], loaded);
  }
  const Filter f = Load(filterPath);
  void* instance = Construct(&f);
  f.update(instance, 0.0, gIn, gOut);
  if (SameFrame(gOut, gIn) || !SameFrame(gOut, gReference)) {
    Fail("the filter loaded without static TLS left did not render the frame its early copy renders");
  }
  f.destruct(instance);
}

static int ThreadsOfProcess(void) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == NULL) {
    Fail("cannot list /proc/self/task");
  }
  int threads = 0;
  for (struct dirent* entry = readdir(tasks); entry != NULL; entry = readdir(tasks)) {
    threads += entry->d_name[0] != '.';
  }
  closedir(tasks);
  return threads;
}

// A joined thread can stay listed for a moment after its join returns: wait until the count reads as expected.
static int ThreadsOfProcessOnceSettled(int expected) {
  int threads = ThreadsOfProcess();
  for (int tries = 0; threads != expected && tries < 200; ++tries) {
    usleep(10000);
    threads = ThreadsOfProcess();
  }
  return threads;
}

static void* Nothing(void* unused) { return unused; }

// The instances of the filter share one pool of as many threads as the CPUs the process may run on.
static void ThreadsOfInstances(const char* filterPath, const char* cpus) {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
    Fail("cannot read the affinity mask");
  }
  if (strcmp(cpus, "2") == 0) {
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &mask)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    }
    if (sched_setaffinity(0, sizeof two, &two) != 0) {
      Fail("cannot narrow the affinity mask");
    }
    mask = two;
  }
  const int granted = CPU_COUNT(&mask);
  // ThreadSanitizer starts a thread of its own with the program's first: that one is not the filter's.
  pthread_t first;
  if (pthread_create(&first, NULL, Nothing, NULL) != 0 || pthread_join(first, NULL) != 0) {
    Fail("cannot start a thread");
  }
  usleep(50000);
  const int before = ThreadsOfProcess();
  const Filter f = Load(filterPath);
  Ramp(gIn);
  void* instances[10];
  int added[2] = {0, 0};
  for (int i = 0; i < 10; ++i) {
    instances[i] = Construct(&f);
    f.update(instances[i], 0.0, gIn, gOut);
    if (i == 0 || i == 9) {
      added[i == 9] = ThreadsOfProcess() - before;
    }
  }
  for (int i = 0; i < 10; ++i) {
    f.destruct(instances[i]);
  }
  const int left = ThreadsOfProcessOnceSettled(before) - before;
  printf("%d CPUs: threads added by 1 instance %d, by 10 instances %d, after the last went %d\n", granted, added[0],
         added[1], left);
  // The pool's caller is the host's own thread: CPUs - 1 workers at most, and a worker at least where there are two.
  if (added[0] > granted - 1 || (granted >= 2 && added[0] < 1)) {
    Fail("one instance started more threads than the CPUs granted, or none beside the caller");
  }
  if (added[1] != added[0]) {
    Fail("ten instances started more threads than one");
  }
  if (left != 0) {
    Fail("threads are left after the last instance went");
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: loading_host alloc|other-update|static-tls|threads FILTER ...\n");
    return 2;
  }
  gCase = argv[1];
  if (strcmp(gCase, "alloc") == 0 && argc == 4) {
#if !defined(SKARVEL_OWN_CALLOC)
    Fail("built without its own calloc");
#endif
    AllocationFails(argv[2], atoi(argv[3]));
  } else if (strcmp(gCase, "other-update") == 0 && argc == 4) {
    OtherUpdateLoadedFirst(argv[2], argv[3]);
  } else if (strcmp(gCase, "static-tls") == 0 && argc >= 5) {
    NoStaticTlsLeft(argv[2], argv[3], argv + 4, argc - 4);
  } else if (strcmp(gCase, "threads") == 0 && argc == 4) {
    ThreadsOfInstances(argv[2], argv[3]);
  } else {
    fprintf(stderr, "loading_host: unknown case or arguments\n");
    return 2;
  }
  return 0;
}
