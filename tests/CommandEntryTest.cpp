/*
 * Tests the module's entry point for commands that do not render: the about text, global setup,
 * parameter setup and commands outside its table. Most tests send a command through the fixture's
 * host and then check out_data or the recorded definitions. GuardedOutData replaces the host's
 * out_data where a stray access beside return_msg must show up, and the last test calls
 * CopyParamLabel directly.
 */
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports ASan through __has_feature, GCC through __SANITIZE_ADDRESS__; with neither, the
// undefined name counts as 0 in #if.
#define SKARVEL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SKARVEL_TEST_ASAN 1
#endif
#if SKARVEL_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "ModuleFixture.h"
#include "entry/ParamLabel.h"

namespace {

using skarveltest::ModuleTest;

const std::string kAbout =
    "Ostrello 1.9.1\rTQ Skarvel, v1.6  (Win x64)\rCopyright 2026 Tern Quay Studio. All rights reserved.\r\r"
    "Opens a hole in the layer.";

TEST_F(ModuleTest, AboutTextIsExact) {
  ASSERT_EQ(host.About(), PF_Err_NONE);
  EXPECT_EQ(std::string(host.outData().return_msg), kAbout);
}

TEST_F(ModuleTest, AboutKeepsEarlierTextAtTheEndAndCutsAt255) {
  std::strcpy(host.outData().return_msg, " (host note)");
  ASSERT_EQ(host.About(), PF_Err_NONE);
  EXPECT_EQ(std::string(host.outData().return_msg), kAbout + " (host note)");

  // kAbout has 124 characters, so with 200 more the text is cut to 255 and 131 of the x's remain.
  std::memset(host.outData().return_msg, 'x', 200);
  host.outData().return_msg[200] = '\0';
  ASSERT_EQ(host.About(), PF_Err_NONE);
  const std::string text(host.outData().return_msg);
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(text, kAbout + std::string(255 - kAbout.size(), 'x'));
}

// An out_data whose return_msg is the only part the module may touch: under ASan every other byte is poisoned, so
// a read or write one past the field's 256 characters stops the test; without ASan a canary shows stray writes.
class GuardedOutData {
 public:
  GuardedOutData() : storage_(new PF_OutData) {
    // The fill must come before the poisoning, since writing to poisoned bytes would itself stop
    // the test.
    std::memset(storage_.get(), kCanary, sizeof(PF_OutData));
    Poison(true);
  }
  // Runs before storage_ is freed, so the memory goes back without this class's poison on it.
  ~GuardedOutData() { Poison(false); }
  GuardedOutData(const GuardedOutData&) = delete;
  GuardedOutData& operator=(const GuardedOutData&) = delete;

  PF_OutData* get() { return storage_.get(); }
  char* msg() { return storage_->return_msg; }
  // Every byte outside return_msg still holds the canary.
  bool RestUntouched() {
    // The check reads the guarded bytes itself, so the poison is lifted for the loop and put back
    // afterwards.
    Poison(false);
    const auto* bytes = reinterpret_cast<const unsigned char*>(storage_.get());
    bool untouched = true;
    for (size_t i = 0; i < sizeof(PF_OutData); ++i) {
      if ((i < kMsgBegin || i >= kMsgEnd) && bytes[i] != kCanary) {
        untouched = false;
      }
    }
    Poison(true);
    return untouched;
  }

  static constexpr size_t kMsgBegin = offsetof(PF_OutData, return_msg);
  static constexpr size_t kMsgEnd = kMsgBegin + sizeof(PF_OutData::return_msg);

 private:
  static constexpr unsigned char kCanary = 0xC3;
  void Poison(bool on) {
#if SKARVEL_TEST_ASAN
    char* base = reinterpret_cast<char*>(storage_.get());
    if (on) {
      ASAN_POISON_MEMORY_REGION(base, kMsgBegin);
      ASAN_POISON_MEMORY_REGION(base + kMsgEnd, sizeof(PF_OutData) - kMsgEnd);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(base, sizeof(PF_OutData));
    }
#else
    (void)on;
#endif
  }
  std::unique_ptr<PF_OutData> storage_;
};

static_assert(sizeof(PF_OutData::return_msg) == 256, "the host's message field");
// Without a byte after return_msg there would be nothing behind it to poison or to keep a canary.
static_assert(GuardedOutData::kMsgEnd < sizeof(PF_OutData), "out_flags2 follows return_msg");

TEST_F(ModuleTest, AboutTextUnderPressureStaysInsideItsField) {
  struct Row {
    const char* name;
    size_t nul;  // where the host's text ends; 256 means no NUL in the field
  };
  for (const Row& row : {Row{"full: 255 characters and a NUL", 255}, Row{"no NUL in its 256 characters", 256}}) {
    SCOPED_TRACE(row.name);
    GuardedOutData out;
    std::string earlier;
    // Changing letters make a shifted or repeated copy visible, which a run of one character would
    // hide.
    for (size_t i = 0; i < 256; ++i) {
      earlier.push_back(static_cast<char>('A' + i % 26));
    }
    std::memcpy(out.msg(), earlier.data(), 256);
    // Without a NUL the module has to stop at the field's end by itself; reading on would hit the
    // guard.
    if (row.nul < 256) {
      out.msg()[row.nul] = '\0';
    }
    ASSERT_EQ(
        skarveltest::LoadedModule().mainEntry()(PF_Cmd_ABOUT, &host.inData(), out.get(), nullptr, nullptr, nullptr),
        PF_Err_NONE);
    EXPECT_EQ(out.msg()[255], '\0');
    const std::string text(out.msg());
    EXPECT_EQ(text, kAbout + earlier.substr(0, 255 - kAbout.size()));
    EXPECT_TRUE(out.RestUntouched());
  }
}

#if SKARVEL_TEST_ASAN
// The guard itself: touching the byte after return_msg must stop the program.
TEST(GuardedOutDataDeathTest, OneBytePastTheMessageIsCaught) {
  // The threadsafe style runs the test binary afresh for the child instead of carrying on from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GuardedOutData out;
  EXPECT_DEATH(
      {
        volatile char* past = out.msg() + 256;
        *past = 0;
      },
      "AddressSanitizer");
}
#endif

TEST_F(ModuleTest, GlobalSetupAnnouncesVersionAndFlagsKeepingTheHostsBits) {
  host.outData().out_flags = 0x00000004;
  host.outData().out_flags2 = 0x00000001;
  // The second call starts from the first one's result, so it shows that flags are merged in as
  // bits: adding 0x02000040 twice would not give 0x02000044 again.
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.outData().my_version, 0x000B0600u);
    EXPECT_EQ(host.outData().out_flags, 0x02000044);
    EXPECT_EQ(host.outData().out_flags2, 0x08000001);
  }
}

TEST_F(ModuleTest, CommandsOutsideTheTableSucceedAndWriteNothing) {
  for (PF_Cmd cmd :
       {PF_Cmd(PF_Cmd_SEQUENCE_SETUP), PF_Cmd(PF_Cmd_FRAME_SETUP), PF_Cmd(PF_Cmd_GLOBAL_SETDOWN), PF_Cmd(99)}) {
    effecthost::World output(4, 4, false);
    const auto before = output.bytes();
    PF_OutData outBefore = host.outData();
    EXPECT_EQ(host.Command(cmd, nullptr, &output), PF_Err_NONE) << cmd;
    EXPECT_EQ(output.bytes(), before) << cmd;
    EXPECT_EQ(std::memcmp(&outBefore, &host.outData(), sizeof outBefore), 0) << cmd;
  }
}

TEST_F(ModuleTest, ParameterTable) {
  ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
  // One more than the definitions, since the host's input layer counts as parameter 0.
  EXPECT_EQ(host.outData().num_params, 4);
  const auto& defs = host.definitions();
  ASSERT_EQ(defs.size(), 3u);

  struct PointRow {
    size_t at;
    const char* label;
    PF_Fixed x, y;
  };
  // Positions are in 16.16 fixed point: 0x190000 is 25, 0x320000 is 50 and 0x4B0000 is 75.
  for (const PointRow& row : {PointRow{0, "Point A", 0x190000, 0x320000}, PointRow{1, "Point B", 0x4B0000, 0x320000}}) {
    const PF_ParamDef& def = defs[row.at];
    SCOPED_TRACE(row.label);
    EXPECT_EQ(def.param_type, PF_Param_POINT);
    EXPECT_STREQ(def.name, row.label);
    EXPECT_EQ(def.uu.id, static_cast<A_long>(row.at + 1));
    EXPECT_EQ(def.u.td.x_value, row.x);
    EXPECT_EQ(def.u.td.x_dephault, row.x);
    EXPECT_EQ(def.u.td.y_value, row.y);
    EXPECT_EQ(def.u.td.y_dephault, row.y);
    EXPECT_FALSE(def.u.td.restrict_bounds);
    EXPECT_EQ(def.ui_flags, 0);
    EXPECT_EQ(def.flags, 0);
  }

  const PF_ParamDef& slider = defs[2];
  EXPECT_EQ(slider.param_type, PF_Param_FIX_SLIDER);
  EXPECT_STREQ(slider.name, "Skarvel");
  EXPECT_EQ(slider.uu.id, 3);
  EXPECT_EQ(slider.u.fd.valid_min, 0);
  // 250 in 16.16, while the slider itself ends at 100: larger values can be typed but not dragged.
  EXPECT_EQ(slider.u.fd.valid_max, 0xFA0000);
  EXPECT_EQ(slider.u.fd.slider_min, 0);
  EXPECT_EQ(slider.u.fd.slider_max, 0x640000);
  EXPECT_EQ(slider.u.fd.dephault, 0);
  EXPECT_EQ(slider.u.fd.value, 0);
  EXPECT_EQ(slider.u.fd.precision, 1);
  EXPECT_EQ(slider.u.fd.display_flags, 0);
  EXPECT_STREQ(slider.u.fd.value_str, "");
  EXPECT_STREQ(slider.u.fd.value_desc, "");
  EXPECT_EQ(slider.ui_flags, 0);
  EXPECT_EQ(slider.flags, 0);
}

TEST_F(ModuleTest, RefusedPointBStopsParameterSetup) {
  host.faults.refuseAddParamAt = 2;
  // An arbitrary mark that must survive, since a setup that fails midway may not announce a
  // parameter count.
  host.outData().num_params = 77;
  EXPECT_EQ(host.ParamsSetup(), host.faults.addParamError);
  ASSERT_EQ(host.definitions().size(), 1u);
  EXPECT_STREQ(host.definitions()[0].name, "Point A");
  EXPECT_EQ(host.outData().num_params, 77);
}

TEST(ParamLabel, KeepsAtMost31Characters) {
  struct Row {
    std::string label;
    std::string expected;
  };
  const std::string longLabel(40, 'L');
  // 31 characters are the longest that fit beside the NUL in 32 bytes, so 31 and 32 test both
  // sides of the cut.
  for (const Row& row : {Row{"Point A", "Point A"}, Row{std::string(31, 'a'), std::string(31, 'a')},
                         Row{std::string(32, 'b'), std::string(31, 'b')}, Row{longLabel, std::string(31, 'L')}}) {
    char name[32];
    // Filled with a non-zero byte so that a missing terminator is not masked by zeros already
    // there.
    std::memset(name, '#', sizeof name);
    CopyParamLabel(name, row.label.c_str());
    EXPECT_EQ(std::string(name), row.expected);
  }
}

}  // namespace
