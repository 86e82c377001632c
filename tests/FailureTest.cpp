#include <functional>
#include <string>

#include "ModuleFixture.h"
#include "render/ParamIndices.h"

namespace {

using testhost::Host;
using testhost::World;

struct FailureRow {
  std::string name;
  bool deep;
  double slider;
  std::function<void(Host&)> breakHost;
  std::function<PF_Err(const Host&)> expected;
  bool outputMayChange;
};

PF_Err Code(PF_Err err) { return err; }

TEST(RenderFailures, EachMapsToItsCodeAndReleasesEverySuite) {
  const FailureRow rows[] = {
      {"null basic suite", false, 100, [](Host& h) { h.faults.nullBasicSuite = true; },
       [](const Host&) { return Code(PF_Err_BAD_CALLBACK_PARAM); }, false},
      {"null basic suite, slider 0", true, 0, [](Host& h) { h.faults.nullBasicSuite = true; },
       [](const Host&) { return Code(PF_Err_BAD_CALLBACK_PARAM); }, false},
      {"8-bit iterate suite withheld", false, 100, [](Host& h) { h.faults.withheldSuite = kPFIterate8Suite; },
       [](const Host&) { return Code(PF_Err_BAD_CALLBACK_PARAM); }, false},
      {"16-bit iterate suite withheld", true, 100, [](Host& h) { h.faults.withheldSuite = kPFIterate16Suite; },
       [](const Host&) { return Code(PF_Err_BAD_CALLBACK_PARAM); }, false},
      {"copy fails", false, 0, [](Host& h) { h.faults.failCopy = true; },
       [](const Host& h) { return h.faults.copyError; }, false},
      {"iterate fails", true, 100, [](Host& h) { h.faults.failIterate = true; },
       [](const Host& h) { return h.faults.iterateError; }, false},
      {"sampler fails", false, 100, [](Host& h) { h.faults.failSampleAtCall = 1; },
       [](const Host& h) { return h.faults.sampleError; }, true},
      {"Point A check-out fails", false, 100, [](Host& h) { h.faults.failCheckoutOf = PARAM_POINT_A; },
       [](const Host& h) { return h.faults.checkoutError; }, false},
      {"Point B check-out fails", true, 100, [](Host& h) { h.faults.failCheckoutOf = PARAM_POINT_B; },
       [](const Host& h) { return h.faults.checkoutError; }, false},
      {"slider check-out fails", false, 100, [](Host& h) { h.faults.failCheckoutOf = PARAM_AMOUNT; },
       [](const Host& h) { return h.faults.checkoutError; }, false},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    Host host(skarveltest::LoadedModule());
    host.SetThreads(1);
    host.SetSlider(PARAM_AMOUNT, row.slider);
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    row.breakHost(host);
    World input(32, 16, row.deep);
    testhost::FillPositionRamp(input);
    World output(32, 16, row.deep);
    const auto before = output.bytes();

    EXPECT_EQ(host.Render(input, output), row.expected(host));
    if (!row.outputMayChange) {
      EXPECT_EQ(output.bytes(), before);
    }
    EXPECT_EQ(host.counters.suitesAcquired, host.counters.suitesReleased);
    EXPECT_EQ(host.counters.checkouts, host.counters.checkins);
  }
}

// Whatever unwinds into the module stops at its entry, mapped to a code, with the suites it held released.
TEST(RenderFailures, ExceptionsStopAtTheEntry) {
  using Throw = testhost::Faults::Throw;
  struct Row {
    const char* name;
    Throw thrown;
    PF_Err expected;
  };
  const Row rows[] = {
      {"allocation failure", Throw::kBadAlloc, PF_Err_OUT_OF_MEMORY},
      {"thrown error code", Throw::kErrorCode, PF_Err_INVALID_CALLBACK},
      {"anything else", Throw::kOther, PF_Err_BAD_CALLBACK_PARAM},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Host host(skarveltest::LoadedModule());
    ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    host.faults.throwFromCheckout = row.thrown;
    World input(8, 8, false);
    World output(8, 8, false);
    const auto before = output.bytes();
    EXPECT_EQ(host.Render(input, output), row.expected);
    EXPECT_EQ(output.bytes(), before);
    EXPECT_EQ(host.counters.suitesAcquired, host.counters.suitesReleased);
  }
}

}  // namespace
