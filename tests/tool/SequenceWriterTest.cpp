// The sequence writer in-process: frames come out whole, in order and in their own files on any number of
// encoders, worlds are reused, and the first failure keeps the frames before it and leaves no temporary file.
#include <filesystem>
#include <map>

#include "SequenceWriter.h"
#include "ToolError.h"
#include "ToolTestSupport.h"

namespace {

using skarveltool::SequenceWriter;
using skarveltool::ToolError;
using skarveltool::WriteSettings;
using effecthost::World;
using tooltest::ScratchDir;

constexpr A_long kWidth = 37;
constexpr A_long kHeight = 11;

std::string NameOf(const ScratchDir& dir, long frame, const char* ext) {
  return dir / ("f_" + std::to_string(frame) + ext);
}

// Every pixel of frame n differs from every other frame's, so a swapped or stale world shows.
void Paint(World& world, long frame) {
  for (A_long y = 0; y < world.height(); ++y) {
    for (A_long x = 0; x < world.width(); ++x) {
      const int v = static_cast<int>((frame * 31 + x + 3 * y) % 200);
      tooltest::Set(world, x, y, {v, v + 1, v + 2, 255});
    }
  }
}

struct Written {
  std::vector<long> frames;
  std::vector<std::string> notes;
  SequenceWriter::Written Sink() {
    return [this](long frame, const std::string&, const std::string& note) {
      frames.push_back(frame);
      notes.push_back(note);
    };
  }
};

TEST(SequenceWriter, FramesComeOutWholeAndInOrderOnAnyNumberOfEncoders) {
  struct Row {
    int encoders;
    int inFlight;
    const char* ext;
    bool deep;
  };
  const Row rows[] = {{1, 1, ".pam", false}, {1, 2, ".pam", true}, {3, 4, ".pam", false}, {8, 9, ".pam", true},
                      {3, 4, ".png", false}, {5, 6, ".png", true}};
  constexpr long kFrames = 24;
  for (const Row& row : rows) {
    if (std::string(row.ext) == ".png" && !skarveltool::PngSupported()) {
      continue;
    }
    SCOPED_TRACE(std::to_string(row.encoders) + " encoders, " + row.ext + (row.deep ? " 16-bit" : " 8-bit"));
    ScratchDir dir;
    Written written;
    std::map<const void*, int> worlds;  // the storage each frame was rendered into
    {
      SequenceWriter writer(row.encoders, row.inFlight, WriteSettings{}, written.Sink());
      for (long frame = 0; frame < kFrames; ++frame) {
        World& world = writer.NextWorld(kWidth, kHeight, row.deep);
        for (A_long y = 0; y < kHeight; ++y) {
          for (A_long x = 0; x < kWidth; ++x) {
            ASSERT_EQ(tooltest::At(world, x, y), (tooltest::Pixel{0, 0, 0, 0})) << "frame " << frame << " not empty";
          }
        }
        ++worlds[world.world().data];
        Paint(world, frame);
        writer.Submit(frame, NameOf(dir, frame, row.ext), "note " + std::to_string(frame));
        writer.CommitReady();
      }
      writer.Finish();
      EXPECT_EQ(writer.written(), kFrames);
    }
    EXPECT_LE(worlds.size(), static_cast<size_t>(row.inFlight));
    ASSERT_EQ(written.frames.size(), static_cast<size_t>(kFrames));
    for (long frame = 0; frame < kFrames; ++frame) {
      EXPECT_EQ(written.frames[static_cast<size_t>(frame)], frame);
      EXPECT_EQ(written.notes[static_cast<size_t>(frame)], "note " + std::to_string(frame));
      World expected(kWidth, kHeight, row.deep);
      Paint(expected, frame);
      EXPECT_TRUE(tooltest::SamePixels(tooltest::ReadWorld(NameOf(dir, frame, row.ext)), expected))
          << "frame " << frame;
    }
    EXPECT_EQ(dir.Names().size(), static_cast<size_t>(kFrames)) << "a temporary file was left";
  }
}

// Worlds several bands of rows tall, made side by side on the writer's threads: each world handed out is every
// byte a new world is, empty pixels and filled padding, on its first use and after.
TEST(SequenceWriter, WorldsMadeInBandsAreWholeOnEveryUse) {
  ScratchDir dir;
  Written written;
  constexpr A_long kTallWidth = 1031;
  constexpr A_long kTallHeight = 1500;  // 12 MB a world: three bands
  const World fresh(kTallWidth, kTallHeight, true);
  SequenceWriter writer(2, 3, WriteSettings{}, written.Sink());
  for (long frame = 0; frame < 6; ++frame) {
    World& world = writer.NextWorld(kTallWidth, kTallHeight, true);
    ASSERT_TRUE(world.bytes() == fresh.bytes()) << "frame " << frame;
    Paint(world, frame);
    writer.Submit(frame, NameOf(dir, frame, ".pam"), "");
    writer.CommitReady();
  }
  writer.Finish();
  EXPECT_EQ(writer.written(), 6);
}

// A folder where frame 5's file should go: frames 0 to 4 keep their names, nothing else is left, and the failure
// is the rename's own message.
TEST(SequenceWriter, TheFirstFailureKeepsTheFramesBeforeItAndNoTemporaryFile) {
  for (const int encoders : {1, 4}) {
    SCOPED_TRACE(std::to_string(encoders) + " encoders");
    ScratchDir dir;
    std::filesystem::create_directory(NameOf(dir, 5, ".pam"));
    Written written;
    std::string message;
    long stoppedAt = -1;
    {
      SequenceWriter writer(encoders, encoders + 1, WriteSettings{}, written.Sink());
      try {
        for (long frame = 0; frame < 12; ++frame) {
          stoppedAt = frame;
          Paint(writer.NextWorld(kWidth, kHeight, false), frame);
          writer.Submit(frame, NameOf(dir, frame, ".pam"), "");
          writer.CommitReady();
        }
        writer.Finish();
      } catch (const ToolError& e) {
        message = e.what();
        EXPECT_EQ(e.code(), skarveltool::kExitFailed);
      }
      EXPECT_EQ(writer.written(), 5);
    }
    EXPECT_EQ(message.rfind(NameOf(dir, 5, ".pam") + ": cannot write (", 0), 0u) << message;
    EXPECT_GE(stoppedAt, 5) << "stopped before the failing frame was handed over";
    EXPECT_EQ(written.frames, (std::vector<long>{0, 1, 2, 3, 4}));
    std::vector<std::string> expected;
    for (long frame : {0, 1, 2, 3, 4, 5}) {
      expected.push_back("f_" + std::to_string(frame) + ".pam");
    }
    EXPECT_EQ(dir.Names(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(NameOf(dir, 5, ".pam")));
  }
}

}  // namespace
