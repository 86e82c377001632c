// Refused calls belong to the host whose effect reference they carry: one host's does not fail another's, the few
// slots without a reference are kept apart, and a module calling a refused slot over and over costs bounded memory.
#include <atomic>

#include "HostCallbacks.h"
#include "ModuleFixture.h"

namespace {

using effecthost::Host;

std::atomic<int> gObserved{0};

// Stands in for the test program's own watch (which fails any test with a refused call) while this one makes them.
class RefusedCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gObserved = 0;
    previous_ = effecthost::ObserveRefusedCalls([](const char*) { ++gObserved; });
  }
  void TearDown() override {
    effecthost::UnattributedRefusedCalls().Clear();
    effecthost::ObserveRefusedCalls(previous_);
  }

 private:
  effecthost::RefusedCallObserver previous_ = nullptr;
};

TEST_F(RefusedCallsTest, EachHostKeepsItsOwn) {
  Host a(skarveltest::LoadedModule());
  Host b(skarveltest::LoadedModule());
  PF_InData& in = a.inData();
  EXPECT_EQ(in.utils->fill(in.effect_ref, nullptr, nullptr, nullptr), PF_Err_INVALID_CALLBACK);
  EXPECT_EQ(effecthost::Iterate8Suite()->iterate_origin(&in, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr),
            PF_Err_INVALID_CALLBACK);
  EXPECT_EQ(a.refusedCalls().Text(), "utils.fill, PF Iterate8 Suite.iterate_origin");
  EXPECT_TRUE(effecthost::AnyRefusedCall(a));
  EXPECT_FALSE(b.refusedCalls().Any());
  EXPECT_FALSE(effecthost::AnyRefusedCall(b)) << "another host's refused call is not this one's";

  // No effect reference to go by: apart from every host, and what each program with one host checks beside its own.
  EXPECT_EQ(in.utils->host_new_handle(64), nullptr);
  EXPECT_FALSE(b.refusedCalls().Any());
  EXPECT_TRUE(effecthost::AnyRefusedCall(b));
  EXPECT_EQ(effecthost::UnattributedRefusedCalls().Text(), "utils.host_new_handle");
  EXPECT_EQ(effecthost::RefusedCallsText(a), "utils.fill, PF Iterate8 Suite.iterate_origin, utils.host_new_handle");
  EXPECT_EQ(gObserved.load(), 3);
}

TEST_F(RefusedCallsTest, KeepsTheFirstNamesAndCountsTheRest) {
  Host host(skarveltest::LoadedModule());
  const PF_InData& in = host.inData();
  constexpr int kCalls = 100000;
  for (int i = 0; i < kCalls; ++i) {
    in.utils->premultiply(in.effect_ref, 1, nullptr);
  }
  EXPECT_EQ(host.refusedCalls().Names().size(), effecthost::RefusedCalls::kKept);
  const std::string text = host.refusedCalls().Text();
  EXPECT_EQ(text.substr(text.rfind(", ") + 2),
            "utils.premultiply and " + std::to_string(kCalls - effecthost::RefusedCalls::kKept) + " more");
  host.refusedCalls().Clear();
  EXPECT_FALSE(host.refusedCalls().Any());
}

}  // namespace
