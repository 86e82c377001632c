// After every test, whatever host it made: the module called no host slot it has no business calling. A slot read
// at the wrong offset lands on one of those, so this watches the records' layout in every test.
#include <gtest/gtest.h>

#include "RefusedCalls.h"

namespace {

class NoRefusedCalls : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { effecthost::ClearRefusedCalls(); }
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
    EXPECT_EQ(effecthost::RefusedCallsText(), "") << "the module called host slots that the stand-in host refuses";
  }
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new NoRefusedCalls);
  return true;
}();

}  // namespace
