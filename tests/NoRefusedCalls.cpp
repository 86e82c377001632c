// After every test, whatever host it made: the module called no host slot it has no business calling. A slot read
// at the wrong offset lands on one of those, so this watches the records' layout in every test.
#include <gtest/gtest.h>

#include <string>

#include "RefusedCalls.h"

namespace {

// Every refused call of the test, whichever host it was for.
effecthost::RefusedCalls gSeen;

class NoRefusedCalls : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { gSeen.Clear(); }
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
    EXPECT_EQ(gSeen.Text(), "") << "the module called host slots that the stand-in host refuses";
  }
};

const bool kInstalled = [] {
  effecthost::ObserveRefusedCalls([](const char* slot) { gSeen.Note(slot); });
  ::testing::UnitTest::GetInstance()->listeners().Append(new NoRefusedCalls);
  return true;
}();

}  // namespace
