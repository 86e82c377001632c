/*
 * Has the module register itself and checks what the callback recorded in a Registration, and that
 * the callback's answer comes back as the result of the call.
 */
#include <string>

#include "ModuleFixture.h"
#include "Registration.h"

namespace {

using skarveltest::LoadedModule;

TEST(Registration, CallsBackOnceWithTheEffectsIdentity) {
  effecthost::Registration reg;
  std::string error;
  ASSERT_EQ(effecthost::Register(LoadedModule(), &reg, &error), PF_Err_NONE) << error;
  EXPECT_EQ(reg.calls, 1);
  EXPECT_EQ(reg.hostPtr, reg.expectedHostPtr());
  EXPECT_FALSE(reg.nullString);
  EXPECT_EQ(reg.name, "TQ Skarvel");
  EXPECT_EQ(reg.matchName, "TQ Skarvel");
  EXPECT_EQ(reg.category, "$$$/MediaCore/FiltersAndEffects/Category/Distort=Distort");
  EXPECT_EQ(reg.entryPoint, "MainEntry");
  // The first character is in the highest byte, which is why the little-endian property list holds
  // the same code as "TKFe".
  EXPECT_EQ(reg.kind, 0x65464B54);  // 'eFKT'
  EXPECT_EQ(reg.apiMajor, 13);
  EXPECT_EQ(reg.apiMinor, 28);
  EXPECT_EQ(reg.reservedInfo, 8);
  EXPECT_EQ(reg.supportUrl, "https://www.ternquay.example/ostrello/");
}

TEST(Registration, ReturnsTheCallbacksAnswerUnchangedOnEveryCall) {
  // Success comes first and again last, so a failure code remembered from an earlier call would
  // show.
  for (PF_Err answer : {PF_Err(PF_Err_NONE), PF_Err(PF_Err_OUT_OF_MEMORY), PF_Err(PF_Err_BAD_CALLBACK_PARAM),
                        PF_Err(PF_Interrupt_CANCEL), PF_Err(-1), PF_Err(0x7FFFFFFF), PF_Err(PF_Err_NONE)}) {
    for (int call = 0; call < 3; ++call) {
      // A fresh record for each call, so the count must be 1 every time.
      effecthost::Registration reg;
      std::string error;
      EXPECT_EQ(effecthost::Register(LoadedModule(), &reg, &error, answer), answer) << error;
      EXPECT_EQ(reg.calls, 1) << answer;
      EXPECT_EQ(reg.name, "TQ Skarvel") << answer;
    }
  }
}

}  // namespace
