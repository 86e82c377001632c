/*
 * Builds the function table through which a module asks the host for suites and memory. Acquire
 * and release both look the name up in SuiteFor and count successes on the host found by
 * CurrentHost. That host's faults can withhold a suite or hand it out as null.
 */
#include <cstring>
#include <new>

#include "HostCallbacks.h"

namespace testhost {

namespace {

constexpr SPErr kSuiteNotFound = 0x53214664;  // 'S!Fd'
constexpr SPErr kNoHost = 0x21484F53;         // '!HOS': called outside a command

const void* SuiteFor(const char* name, int32_t version) {
  if (version != 1) {
    return nullptr;
  }
  if (std::strcmp(name, kPFIterate8Suite) == 0) {
    return Iterate8Suite();
  }
  if (std::strcmp(name, kPFIterate16Suite) == 0) {
    return Iterate16Suite();
  }
  return nullptr;
}

SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  Host* host = CurrentHost();
  if (host == nullptr || name == nullptr || suite == nullptr) {
    return kNoHost;
  }
  *suite = nullptr;
  const void* found = SuiteFor(name, version);
  // *suite is already null here, so neither failure leaves a stale pointer with the caller.
  if (found == nullptr || host->faults.withheldSuite == name) {
    return kSuiteNotFound;
  }
  // The nullSuite fault still counts and returns 0: the caller sees success with a null pointer.
  ++host->counters.suitesAcquired;
  *suite = host->faults.nullSuite == name ? nullptr : found;
  return 0;
}

SPErr ReleaseSuite(const char* name, int32_t version) {
  Host* host = CurrentHost();
  if (host == nullptr || name == nullptr) {
    return kNoHost;
  }
  if (SuiteFor(name, version) == nullptr) {
    return kSuiteNotFound;
  }
  ++host->counters.suitesReleased;
  return 0;
}

int32_t IsEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 1 : 0; }

// nothrow turns exhausted memory into an error code instead of an exception crossing the callback.
SPErr AllocateBlock(size_t size, void** block) {
  *block = ::operator new(size, std::nothrow);
  return *block == nullptr ? kSuiteNotFound : 0;
}

SPErr FreeBlock(void* block) {
  ::operator delete(block);
  return 0;
}

SPErr ReallocateBlock(void* /*block*/, size_t /*size*/, void** newBlock) {
  *newBlock = nullptr;
  return kSuiteNotFound;
}

SPErr Undefined() { return kSuiteNotFound; }

constexpr SPBasicSuite kBasicSuite = {AcquireSuite, ReleaseSuite,    IsEqual,  AllocateBlock,
                                      FreeBlock,    ReallocateBlock, Undefined};

}  // namespace

const SPBasicSuite* BasicSuite() { return &kBasicSuite; }

}  // namespace testhost
