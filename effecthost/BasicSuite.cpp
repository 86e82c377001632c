#include <cstring>

#include "HostCallbacks.h"
#include "RefusedCalls.h"

namespace effecthost {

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
  if (found == nullptr || host->faults.withheldSuite == name) {
    return kSuiteNotFound;
  }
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

}  // namespace

// The effect allocates nothing and compares no names through the host: those slots refuse.
const SPBasicSuite* BasicSuite() {
  static const SPBasicSuite suite = [] {
    SPBasicSuite s{};
    s.AcquireSuite = AcquireSuite;
    s.ReleaseSuite = ReleaseSuite;
    EFFECTHOST_REFUSE(s, "basic", IsEqual);
    EFFECTHOST_REFUSE(s, "basic", AllocateBlock);
    EFFECTHOST_REFUSE(s, "basic", FreeBlock);
    EFFECTHOST_REFUSE(s, "basic", ReallocateBlock);
    EFFECTHOST_REFUSE(s, "basic", Undefined);
    return s;
  }();
  return &suite;
}

}  // namespace effecthost
