// Temporary names beside their targets: hidden, no longer than a name the folder takes, never a file or link that
// is already there.
#include <cerrno>
#include <cstring>

#include "TemporaryFiles.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::ScratchDir;

TEST(TemporaryFiles, NamesFitWhereverTheTargetsNameFits) {
  const std::string tag = ".000000000000002a.tmp";  // 21 bytes: with the leading dot, 22 beside the name
  const std::string e = "\xC3\xA9";                  // one character, two bytes
  std::string es;
  for (int i = 0; i < 120; ++i) {
    es += e;
  }
  struct Row {
    const char* name;
    std::string target;
    size_t nameMax;
    std::string expected;
  };
  const Row rows[] = {
      {"short", "f_0001.png", 255, ".f_0001.png" + tag},
      {"in a folder", "out/seq/f.pam", 255, "out/seq/.f.pam" + tag},
      {"233 bytes: 255 with the tag", std::string(229, 'x') + ".png", 255, "." + std::string(229, 'x') + ".png" + tag},
      {"234 bytes: cut to its own length", std::string(230, 'x') + ".png", 255, "." + std::string(212, 'x') + tag},
      {"244 bytes", std::string(240, 'y') + ".png", 255, "." + std::string(222, 'y') + tag},
      {"255 bytes", std::string(251, 'z') + ".pam", 255, "." + std::string(233, 'z') + tag},
      {"130 bytes where names stop at 143", std::string(126, 'w') + ".png", 143, "." + std::string(108, 'w') + tag},
      {"cut between characters", es + "a.png", 255, "." + es.substr(0, 222) + tag},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = skarveltool::TemporaryNameFor(row.target, 0x2a, row.nameMax);
    EXPECT_EQ(name, row.expected);
    const std::string leaf = std::filesystem::path(name).filename().string();
    EXPECT_LE(leaf.size(), row.nameMax);
  }
}

// Names taken by a file and by a link (to a file that must stay untouched) are passed over for the next tag.
TEST(TemporaryFiles, ANameAlreadyTakenIsNeverOpened) {
  ScratchDir dir;
  const std::string target = dir / "out.pam";
  const auto nameOf = [&](uint64_t tag) { return skarveltool::TemporaryNameFor(target, tag, 255); };
  tooltest::WriteBytes(nameOf(1), "someone else's");
  tooltest::WriteBytes(dir / "victim", "keep me");
  bool linked = false;
#if !defined(_WIN32)
  std::error_code ec;
  std::filesystem::create_symlink(dir / "victim", nameOf(2), ec);
  linked = !ec;
#endif
  uint64_t next = 1;
  std::string temporary;
  std::FILE* file = skarveltool::CreateTemporary(target, &temporary, [&] { return next++; });
  ASSERT_NE(file, nullptr) << std::strerror(errno);
  EXPECT_EQ(temporary, nameOf(linked ? 3 : 2));
  std::fputs("ours", file);
  std::fclose(file);
  EXPECT_EQ(tooltest::ReadBytes(nameOf(1)), "someone else's");
  EXPECT_EQ(tooltest::ReadBytes(dir / "victim"), "keep me");
  EXPECT_FALSE(skarveltool::CommitTemporary(temporary, target));
  EXPECT_EQ(tooltest::ReadBytes(target), "ours");

  // Every name taken: the creation fails with EEXIST rather than trying for ever.
  std::FILE* none = skarveltool::CreateTemporary(target, &temporary, [] { return uint64_t{1}; });
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(errno, EEXIST);
}

}  // namespace
