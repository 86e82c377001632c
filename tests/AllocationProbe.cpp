/*
 * Replaces the C library's allocation functions and, while armed, charges calls to the module or
 * the program. Locate must run first: it records the address ranges that Attribute compares stack
 * frames with. Arm then clears the counts and opens the gate, Note walks the stack of an
 * allocation, and Disarm closes the gate and returns the counts. The first stack that leads to the
 * module is kept for FirstModuleStack.
 */
#include "AllocationProbe.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

// glibc's own allocator, which the replacements below forward to.
extern "C" {
// Going to these names directly keeps the replacements from calling themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
// The linker's bounds of the section the probe's own functions live in, so the stack walk can step over them.
extern const char __start_skarvel_probe_text[];
extern const char __stop_skarvel_probe_text[];
}

// noinline matters as much as the section: a body inlined into a caller elsewhere would leave the
// range that the stack walk skips.
#define PROBE_CODE __attribute__((section("skarvel_probe_text"), noinline))

namespace allocprobe {

namespace {

struct Range {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  bool Holds(uintptr_t pc) const { return pc >= begin && pc < end; }
};

Range gModule;
Range gProgram;
std::atomic<bool> gArmed{false};
std::atomic<int64_t> gModuleCount{0};
std::atomic<int64_t> gHostCount{0};
std::atomic<int64_t> gUnattributedCount{0};
constexpr int kMaxFrames = 48;
// The thread that flips this to true is the one that writes gFirstStack and gFirstDepth.
std::atomic<bool> gFirstTaken{false};
void* gFirstStack[kMaxFrames];
int gFirstDepth = 0;

// Set while this thread is inside the probe: backtrace may allocate on its first use.
thread_local bool tInProbe = false;

struct Search {
  uintptr_t symbol;
  Range module;
  Range program;
  bool foundModule;
};

// Starts inverted, so the first executable segment sets both ends and an object without one yields
// a range that holds nothing.
Range ExecutableRange(const dl_phdr_info* info) {
  Range range{UINTPTR_MAX, 0};
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0) {
      const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
      range.begin = begin < range.begin ? begin : range.begin;
      range.end = begin + ph.p_memsz > range.end ? begin + ph.p_memsz : range.end;
    }
  }
  return range;
}

int Visit(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  // The first object listed is the program itself.
  if (search->program.end == 0) {
    search->program = ExecutableRange(info);
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && search->symbol >= begin && search->symbol < begin + ph.p_memsz) {
      search->module = ExecutableRange(info);
      search->foundModule = true;
    }
  }
  return 0;
}

enum class Owner { kModule, kHost, kNobody };

// Walks from the innermost frame outwards, so an allocation by a module function that the program
// called goes to the module. Frames in other libraries, such as the C++ runtime under operator
// new, match neither range and are passed over.
PROBE_CODE Owner Attribute(void** frames, int depth) {
  const auto probeBegin = reinterpret_cast<uintptr_t>(__start_skarvel_probe_text);
  const auto probeEnd = reinterpret_cast<uintptr_t>(__stop_skarvel_probe_text);
  for (int i = 0; i < depth; ++i) {
    const auto pc = reinterpret_cast<uintptr_t>(frames[i]);
    if (pc >= probeBegin && pc < probeEnd) {
      continue;
    }
    if (gModule.Holds(pc)) {
      return Owner::kModule;
    }
    if (gProgram.Holds(pc)) {
      return Owner::kHost;
    }
  }
  return Owner::kNobody;
}

PROBE_CODE void Note() {
  // Without tInProbe, an allocation made by backtrace itself would enter Note again and recurse.
  if (!gArmed.load(std::memory_order_relaxed) || tInProbe) {
    return;
  }
  tInProbe = true;
  void* frames[kMaxFrames];
  const int depth = backtrace(frames, kMaxFrames);
  switch (Attribute(frames, depth)) {
    case Owner::kModule:
      if (!gFirstTaken.exchange(true)) {
        std::memcpy(gFirstStack, frames, sizeof(void*) * static_cast<size_t>(depth));
        gFirstDepth = depth;
      }
      ++gModuleCount;
      break;
    case Owner::kHost:
      ++gHostCount;
      break;
    case Owner::kNobody:
      ++gUnattributedCount;
      break;
  }
  tInProbe = false;
}

}  // namespace

bool Locate(void* symbolInModule) {
  Search search{reinterpret_cast<uintptr_t>(symbolInModule), {}, {}, false};
  dl_iterate_phdr(Visit, &search);
  if (!search.foundModule) {
    return false;
  }
  gModule = search.module;
  gProgram = search.program;
  // backtrace loads the unwinder on its first call, which allocates: do that now, outside any count.
  void* frames[4];
  backtrace(frames, 4);
  return gModule.end > gModule.begin && gProgram.end > gProgram.begin;
}

void Arm() {
  gModuleCount = 0;
  gHostCount = 0;
  gUnattributedCount = 0;
  gFirstTaken = false;
  gFirstDepth = 0;
  // Opened last, so no allocation is counted before the counters are reset.
  gArmed = true;
}

Counts Disarm() {
  gArmed = false;
  return Counts{gModuleCount.load(), gHostCount.load(), gUnattributedCount.load()};
}

// Builds a string, which may allocate, so call it after Disarm or its own allocations are counted
// too.
std::string FirstModuleStack() {
  std::string text;
  for (int i = 0; i < gFirstDepth; ++i) {
    Dl_info info{};
    char line[512];
    // dladdr finds a name only for symbols in the dynamic table; other frames show as a bare
    // address.
    if (dladdr(gFirstStack[i], &info) != 0 && info.dli_sname != nullptr) {
      std::snprintf(line, sizeof line, "  %s (%s)\n", info.dli_sname, info.dli_fname);
    } else {
      std::snprintf(line, sizeof line, "  %p (%s)\n", gFirstStack[i], info.dli_fname ? info.dli_fname : "?");
    }
    text += line;
  }
  return text;
}

}  // namespace allocprobe

// The replacements: every way into the heap that the C library offers, noted and then forwarded.
extern "C" {

// free needs no replacement: the blocks come from glibc's own allocator, so its free accepts them.
PROBE_CODE void* malloc(size_t size) {
  allocprobe::Note();
  return __libc_malloc(size);
}

PROBE_CODE void* calloc(size_t count, size_t size) {
  allocprobe::Note();
  return __libc_calloc(count, size);
}

PROBE_CODE void* realloc(void* block, size_t size) {
  allocprobe::Note();
  return __libc_realloc(block, size);
}

PROBE_CODE void* memalign(size_t alignment, size_t size) {
  allocprobe::Note();
  return __libc_memalign(alignment, size);
}

PROBE_CODE void* aligned_alloc(size_t alignment, size_t size) {
  allocprobe::Note();
  return __libc_memalign(alignment, size);
}

PROBE_CODE int posix_memalign(void** block, size_t alignment, size_t size) {
  allocprobe::Note();
  // Alignment must be a power of two: 16 & 15 is 0 and passes, 24 & 23 is 16 and is refused.
  // Errors come back as the return value, leaving *block untouched.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) {
    return ENOMEM;
  }
  *block = p;
  return 0;
}

PROBE_CODE void* valloc(size_t size) {
  allocprobe::Note();
  return __libc_valloc(size);
}

PROBE_CODE void* pvalloc(size_t size) {
  allocprobe::Note();
  return __libc_pvalloc(size);
}

}  // extern "C"
