// Output names of sequences: the one frame field, %d or %0Nd, is filled in by the tool; every other '%' is refused.
#include <gtest/gtest.h>

#include "FrameNames.h"
#include "ToolError.h"

namespace {

using skarveltool::OutputName;
using skarveltool::ToolError;

// N is a least width, not a limit: under %04d frame 7 becomes 0007, while 12345 keeps its five
// digits, and %01d gives 42 whole. A name without a field comes back as it was, whatever the
// frame.
TEST(OutputNames, TheFrameFieldIsFilledInAsPrintfWould) {
  struct Row {
    const char* name;
    long frame;
    const char* expected;
  };
  const Row rows[] = {
      {"out_%04d.png", 7, "out_0007.png"},
      {"out_%04d.png", 12345, "out_12345.png"},
      {"out_%d.png", 0, "out_0.png"},
      {"out_%d.png", 480, "out_480.png"},
      {"%012d.pam", 42, "000000000042.pam"},
      {"frames/%02d/x.png", 3, "frames/03/x.png"},
      {"%01d.pam", 42, "42.pam"},
      {"still.png", 9, "still.png"},
      {"%d", 5, "5"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(OutputName::Parse(row.name).ForFrame(row.frame), row.expected) << row.name << " at " << row.frame;
  }
  EXPECT_TRUE(OutputName::Parse("a%03d.png").hasField());
  EXPECT_FALSE(OutputName::Parse("a.png").hasField());
}

// The refusal must come from parsing the name alone, before any frame number is given, as a
// ToolError that carries the usage exit code.
TEST(OutputNames, AnyOtherPercentIsRefused) {
  for (const char* name :
       {"out_%s.png", "out_%n.png", "out_%x.png", "out_%%.png", "out_%.png", "out_%", "%d_%d.png", "%-4d.png",
        "%+d.png", "%ld.png", "%0d.png", "%999d.png", "%0013d.png", "%4.2d.png", "100%.png",
        // printf pads these with spaces
        "%4d.png", "%12d.png", "% d.png"}) {
    try {
      OutputName::Parse(name);
      ADD_FAILURE() << name << " was accepted";
    } catch (const ToolError& e) {
      // rfind with position 0 tries the start only, so 0 means that the message begins with the
      // option and the quoted name.
      EXPECT_EQ(std::string(e.what()).rfind("--out: '" + std::string(name) + "'", 0), 0u) << e.what();
      EXPECT_EQ(e.code(), skarveltool::kExitUsage);
    }
  }
}

}  // namespace
