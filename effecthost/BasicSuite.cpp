/*
 * Answers the module's requests for host suites by name and version. A suite call carries no host
 * or effect reference, so watching one host's calls takes a table of its own: each of the kTables
 * tables holds functions compiled with their index, which look up the bound host in gBound. A host
 * claims an index, passes the matching table to its commands and gives the index back when it
 * ends. Hosts that don't watch share one plain table, which neither counts nor applies faults.
 */
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "HostCallbacks.h"
#include "RefusedCalls.h"

namespace effecthost {

namespace {

constexpr SPErr kSuiteNotFound = 0x53214664;  // 'S!Fd'
constexpr SPErr kBadParameter = 0x50617221;   // '!Par'

// Needs a non-null name, which the callers check. A known name with a version other than 1 is as
// unknown as a wrong name.
const void* SuiteFor(const char* name, int32_t version) noexcept {
  if (version != 1) {
    return nullptr;
  }
  if (std::strcmp(name, kPFIterate8Suite) == 0) {
    return Iterate8Suite();
  }
  if (std::strcmp(name, kPFIterate16Suite) == 0) {
    return Iterate16Suite();
  }
  if (std::strcmp(name, kSkarvelHostFloatSuite) == 0) {
    return FloatSuite();
  }
  if (std::strcmp(name, kSkarvelHostRowSuite) == 0) {
    return RowSuite();
  }
  if (std::strcmp(name, kSkarvelHostKernelLevelSuite) == 0) {
    return KernelLevelSuite();
  }
  return nullptr;
}

// An unknown suite also sets *suite to null, so no stale pointer survives there; with a bad
// parameter nothing is written.
SPErr AcquireSuite(const char* name, int32_t version, const void** suite) noexcept {
  if (name == nullptr || suite == nullptr) {
    return kBadParameter;
  }
  *suite = SuiteFor(name, version);
  return *suite != nullptr ? 0 : kSuiteNotFound;
}

// Nothing is tracked per acquire, so a release succeeds for a known suite even if it was never
// acquired.
SPErr ReleaseSuite(const char* name, int32_t version) noexcept {
  if (name == nullptr) {
    return kBadParameter;
  }
  return SuiteFor(name, version) != nullptr ? 0 : kSuiteNotFound;
}

// The effect allocates nothing and compares no names through the host: those slots refuse.
SPBasicSuite TableWith(decltype(SPBasicSuite::AcquireSuite) acquire, decltype(SPBasicSuite::ReleaseSuite) release) {
  SPBasicSuite s{};
  s.AcquireSuite = acquire;
  s.ReleaseSuite = release;
  EFFECTHOST_REFUSE(s, "basic", IsEqual);
  EFFECTHOST_REFUSE(s, "basic", AllocateBlock);
  EFFECTHOST_REFUSE(s, "basic", FreeBlock);
  EFFECTHOST_REFUSE(s, "basic", ReallocateBlock);
  EFFECTHOST_REFUSE(s, "basic", Undefined);
  return s;
}

// Enough for every host a test program keeps at once.
constexpr size_t kTables = 64;
std::array<std::atomic<Host*>, kTables> gBound{};

// A null host means the slot is not bound, and the call is answered as by the plain table.
// Otherwise two faults can apply: a withheld suite is reported as not found, while a null suite is
// reported as a success with a null pointer.
SPErr WatchedAcquire(Host* host, const char* name, int32_t version, const void** suite) noexcept {
  if (host == nullptr) {
    return AcquireSuite(name, version, suite);
  }
  if (name == nullptr || suite == nullptr) {
    return kBadParameter;
  }
  *suite = nullptr;
  const void* found = SuiteFor(name, version);
  if (found == nullptr || host->faults.withheldSuite == name) {
    return kSuiteNotFound;
  }
  // Counted straight on the host, since no command's record can be found from here. The null-suite
  // fault counts too, as the module is told it succeeded.
  ++host->counters.suitesAcquired;
  *suite = host->faults.nullSuite == name ? nullptr : found;
  return 0;
}

// The faults play no part here: releasing a withheld suite still succeeds and is counted.
SPErr WatchedRelease(Host* host, const char* name, int32_t version) noexcept {
  const SPErr err = ReleaseSuite(name, version);
  if (err == 0 && host != nullptr) {
    ++host->counters.suitesReleased;
  }
  return err;
}

// N takes the place of the context argument the suite's signature lacks. The acquire load pairs
// with the exchange in ClaimBasicSuiteTable.
template <size_t N>
SPErr AcquireThrough(const char* name, int32_t version, const void** suite) noexcept {
  return WatchedAcquire(gBound[N].load(std::memory_order_acquire), name, version, suite);
}

template <size_t N>
SPErr ReleaseThrough(const char* name, int32_t version) noexcept {
  return WatchedRelease(gBound[N].load(std::memory_order_acquire), name, version);
}

// Table i must hold the functions for index i, because a claimed index picks both the table and
// the gBound slot.
template <size_t... N>
std::array<SPBasicSuite, kTables> MakeTables(std::index_sequence<N...>) {
  return {TableWith(AcquireThrough<N>, ReleaseThrough<N>)...};
}

const std::array<SPBasicSuite, kTables>& Tables() {
  static const std::array<SPBasicSuite, kTables> tables = MakeTables(std::make_index_sequence<kTables>());
  return tables;
}

}  // namespace

// The variable is read once, so changing it after the first call has no effect. Only the
// baseline's exact name is honoured; other values leave the processor's level.
SimdLevel ChosenSimdLevel() {
  // Held to the baseline by the tests, the benchmark and whoever must match the bytes of a machine without more.
  static const SimdLevel level = [] {
    const char* cap = std::getenv("SKARVEL_SIMD");
    return cap != nullptr && std::strcmp(cap, SimdLevelName(SimdLevel::kBaseline)) == 0 ? SimdLevel::kBaseline
                                                                                          : ProcessorSimdLevel();
  }();
  return level;
}

const SkarvelHostKernelLevelSuite1* KernelLevelSuite() {
  static const SkarvelHostKernelLevelSuite1 suite{[]() -> A_long { return static_cast<A_long>(ChosenSimdLevel()); }};
  return &suite;
}

const SPBasicSuite* BasicSuite() {
  static const SPBasicSuite suite = TableWith(AcquireSuite, ReleaseSuite);
  return &suite;
}

// The exchange lets just one of several racing hosts take a free slot. A failed exchange writes
// the holder into none, so it must be null again for each slot. Returns -1 when all are taken.
int ClaimBasicSuiteTable(Host* host) noexcept {
  for (size_t i = 0; i < kTables; ++i) {
    Host* none = nullptr;
    if (gBound[i].compare_exchange_strong(none, host, std::memory_order_acq_rel)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Accepts the -1 of a host that never claimed a slot. Once cleared, the slot can go to another
// host.
void ReleaseBasicSuiteTable(int index) noexcept {
  if (index >= 0 && static_cast<size_t>(index) < kTables) {
    gBound[static_cast<size_t>(index)].store(nullptr, std::memory_order_release);
  }
}

const SPBasicSuite* BasicSuiteTable(int index) noexcept {
  return index >= 0 && static_cast<size_t>(index) < kTables ? &Tables()[static_cast<size_t>(index)] : BasicSuite();
}

}  // namespace effecthost
