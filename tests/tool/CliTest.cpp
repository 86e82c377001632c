// skarvel-host run as a user runs it: the worked example, downsampling, extents, depths, a 48-frame sequence,
// the figures of --stats, info and compare, and one clear line for every bad input with no file left behind.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ImageOutput.h"
#include "Options.h"
#include "ToolTestSupport.h"

namespace {

using effecthost::World;
using tooltest::At;
using tooltest::Pixel;
using tooltest::ReadWorld;
using tooltest::SamePixels;
using tooltest::ScratchDir;
using Args = std::vector<std::string>;

struct Outcome {
  int exit = -1;
  std::string out;
  std::string err;
  double secondsAfterSignal = -1;  // from the signal sent to the end, where one was sent
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return q + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

#if !defined(_WIN32)
const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "another signal";
  }
}
#endif

// Text matched as it stands inside a regular expression.
std::string Literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class Cli : public ::testing::Test {
 protected:
  // Runs the tool with standard error going to a file (not a terminal), from the work folder.
  Outcome Tool(const Args& args) { return Finished(std::system(Command(args, "").c_str())); }

#if !defined(_WIN32)
  // Runs the tool as Tool does and sends it signal once ready() holds, unless it ends first.
  // The tool starts with the signal's default action, or with it ignored, as a shell's background job starts with
  // SIGINT; either way, whatever this test program was started with. after redirects as Command's does; a tool
  // that has not ended 5 s after the signal gets unstick() called, so that the test goes on to fail.
  Outcome Interrupt(const Args& args, int signal, const std::function<bool()>& ready, bool ignored = false,
                    const std::string& after = "", const std::function<void()>& unstick = {}) {
    const std::string pidFile = logs / "pid";
    std::filesystem::remove(pidFile);
    // The shell notes its process id and becomes the tool, which keeps it.
    const std::string command = Command(args,
                                        "echo $$ >" + Quote(pidFile + ".new") + " && mv " + Quote(pidFile + ".new") +
                                            " " + Quote(pidFile) + " && exec ",
                                        after);
    struct sigaction start = {}, before = {};
    start.sa_handler = ignored ? SIG_IGN : SIG_DFL;
    sigaction(signal, &start, &before);
    std::atomic<bool> ended{false};
    int status = -1;
    std::thread run([&] {
      status = std::system(command.c_str());
      ended = true;
    });
    const auto waitFor = [&](const std::function<bool()>& event) {
      while (!ended && !event()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    waitFor([&] { return std::filesystem::exists(pidFile); });
    waitFor(ready);
    std::optional<std::chrono::steady_clock::time_point> sent;
    if (!ended) {
      kill(static_cast<pid_t>(std::stol(tooltest::ReadBytes(pidFile))), signal);
      sent = std::chrono::steady_clock::now();
      const auto deadline = *sent + std::chrono::seconds(5);
      waitFor([&] { return std::chrono::steady_clock::now() > deadline; });
    }
    const auto end = std::chrono::steady_clock::now();
    if (!ended && unstick) {
      unstick();
    }
    run.join();
    sigaction(signal, &before, nullptr);
    Outcome outcome = Finished(status);
    if (sent) {
      outcome.secondsAfterSignal = std::chrono::duration<double>(end - *sent).count();
    }
    return outcome;
  }
#endif

  // after: redirections that stand in for the logs' (">/dev/full").
  std::string Command(const Args& args, const std::string& before, const std::string& after = "") {
    std::string command = "cd " + Quote(work.path().string()) + " && " + before + Quote(SKARVEL_HOST_TOOL);
    for (const std::string& a : args) {
      command += " " + Quote(a);
    }
    return command + " >" + Quote(logs / "stdout") + " 2>" + Quote(logs / "stderr") + " </dev/null " + after;
  }

  Outcome Finished(int status) {
    Outcome run;
#if defined(_WIN32)
    run.exit = status;
#else
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.out = tooltest::ReadBytes(logs / "stdout");
    run.err = tooltest::ReadBytes(logs / "stderr");
    return run;
  }

  // Renders and expects success.
  void Render(Args args) {
    args.insert(args.begin(), "render");
    const Outcome run = Tool(args);
    ASSERT_EQ(run.exit, 0) << run.err;
  }

  ScratchDir work;  // where the tool runs and writes
  ScratchDir logs;
};

// A white square with a transparent window on transparent black, opened across the window: by default every pixel
// the render leaves partly transparent is white; with --alpha channels the black of the transparent pixels darkens
// them, and alpha is the same either way.
TEST_F(Cli, TransparencyIsWeightedByAlphaUnlessEachChannelIsAskedFor) {
  World shape(160, 100, false);
  for (A_long y = 0; y < shape.height(); ++y) {
    for (A_long x = 0; x < shape.width(); ++x) {
      const bool square = x >= 30 && x < 130 && y >= 15 && y < 85;
      const bool window = x >= 65 && x < 95 && y >= 40 && y < 60;
      shape.At8(x, y) = square && !window ? PF_Pixel8{255, 255, 255, 255} : PF_Pixel8{0, 0, 0, 0};
    }
  }
  skarveltool::WriteImage(work / "shape.pam", shape);
  const Args args{"--in", "shape.pam", "--point-a", "50,50", "--point-b", "110,50", "--amount", "120"};
  Args weighted = args;
  weighted.insert(weighted.end(), {"--out", "weighted.pam"});
  Args channels = args;
  channels.insert(channels.end(), {"--alpha", "channels", "--out", "channels.pam"});
  Render(weighted);
  Render(channels);
  const World w = ReadWorld(work / "weighted.pam");
  const World c = ReadWorld(work / "channels.pam");
  int partly = 0;
  int darkened = 0;
  for (A_long y = 0; y < w.height(); ++y) {
    for (A_long x = 0; x < w.width(); ++x) {
      const Pixel pw = At(w, x, y);
      const Pixel pc = At(c, x, y);
      ASSERT_EQ(pw.alpha, pc.alpha) << "at (" << x << ", " << y << ")";
      if (pw.alpha > 0 && pw.alpha < 255) {
        ++partly;
        ASSERT_EQ(pw, (Pixel{255, 255, 255, pw.alpha})) << "at (" << x << ", " << y << ")";
        darkened += pc.red < 128 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(partly, 40);
  EXPECT_GT(darkened, 0);
}

// The 16-bit ramp: red 16 x column, green 16 x row. A (250, 250), B (750, 250), slider 100: (500, 300) is inside
// the opening, (500, 450) shows the input at (500, 288), (500, 50) the input at (500, 212), and (100, 250) lies
// beyond A.
TEST_F(Cli, RendersTheWorkedExampleWithTheHostsDefaultPoints) {
  for (const char* quality : {"high", "draft"}) {
    SCOPED_TRACE(quality);
    Render({"--pattern", "ramp", "--amount", "100", "--quality", quality, "--out", "example.pam"});
    const World out = ReadWorld(work / "example.pam");
    ASSERT_EQ(out.width(), 1000);
    ASSERT_EQ(out.height(), 500);
    ASSERT_TRUE(out.deep());
    EXPECT_EQ(At(out, 500, 300), (Pixel{8000, 4800, 0, 0}));
    EXPECT_EQ(At(out, 100, 250), (Pixel{1600, 4000, 0, 32768}));
    if (std::string(quality) == "high") {
      EXPECT_EQ(At(out, 500, 450), (Pixel{8000, 4608, 0, 32768}));
      EXPECT_EQ(At(out, 500, 50), (Pixel{8000, 3392, 0, 32768}));
    }
  }
  // The README's command: the grid, 8-bit PNG, at the same points.
  if (skarveltool::PngSupported()) {
    Render({"--out", "opening.png", "--amount", "100"});
    Render({"--out", "grid.png"});
    const World opening = ReadWorld(work / "opening.png");
    const World grid = ReadWorld(work / "grid.png");
    ASSERT_EQ(opening.width(), 1000);
    EXPECT_FALSE(opening.deep());
    EXPECT_EQ(At(opening, 500, 300).alpha, 0);
    EXPECT_EQ(At(opening, 100, 250), At(grid, 100, 250));
    EXPECT_FALSE(At(opening, 520, 440) == At(grid, 520, 440));  // pushed away from the axis
  }
}

// At 1/2 each world pixel averages a 2 x 2 block of the ramp: red 32i + 8, green 32j + 8. Points are scaled by
// the host, so the opening covers the same part of the picture: world (250, 150) is full (500, 300).
TEST_F(Cli, DownsamplingAveragesBlocksAndScalesThePoints) {
  Render({"--pattern", "ramp", "--amount", "100", "--downsample", "2", "--out", "half.pam"});
  const World half = ReadWorld(work / "half.pam");
  ASSERT_EQ(half.width(), 500);
  ASSERT_EQ(half.height(), 250);
  EXPECT_EQ(At(half, 250, 150).alpha, 0);
  EXPECT_EQ(At(half, 50, 125), (Pixel{1608, 4008, 0, 32768}));
  const Pixel sampled = At(half, 250, 225);  // the input at world (250, 144), full (500, 288)
  EXPECT_EQ(sampled.red, 8008);
  EXPECT_NEAR(sampled.green, 32 * 144 + 8, 1);

  Render({"--pattern", "ramp", "--amount", "100", "--downsample", "2,1", "--out", "wide.pam"});
  const World wide = ReadWorld(work / "wide.pam");
  ASSERT_EQ(wide.width(), 500);
  ASSERT_EQ(wide.height(), 500);
  EXPECT_EQ(At(wide, 250, 300).alpha, 0);
  EXPECT_EQ(At(wide, 50, 250), (Pixel{1608, 4000, 0, 32768}));
}

// A pixel aspect of 2/1 makes each world pixel two frame units wide: A and B (250 and 750 across) lie 1000 units
// apart, and at the middle the hole reaches 0.355 x 1000 units from the axis (slider 100), past (500, 50), which at
// 1/1 lies outside the hole of 0.355 x 500 units.
TEST_F(Cli, PixelAspectWidensFrameUnitsAcross) {
  Render({"--pattern", "ramp", "--amount", "100", "--par", "2/1", "--out", "wide.pam"});
  Render({"--pattern", "ramp", "--amount", "100", "--out", "square.pam"});
  EXPECT_EQ(At(ReadWorld(work / "wide.pam"), 500, 50).alpha, 0);
  EXPECT_EQ(At(ReadWorld(work / "square.pam"), 500, 50).alpha, 32768);
}

TEST_F(Cli, TheExtentLimitsWhatIsRenderedAndTheRestStaysEmpty) {
  Render({"--pattern", "ramp", "--amount", "100", "--out", "full.pam"});
  Render({"--pattern", "ramp", "--amount", "100", "--extent", "0,0,500,500", "--out", "left.pam"});
  const World full = ReadWorld(work / "full.pam");
  const World left = ReadWorld(work / "left.pam");
  int64_t wrong = 0;
  for (A_long y = 0; y < full.height(); ++y) {
    for (A_long x = 0; x < full.width(); ++x) {
      wrong += x < 500 ? !(At(left, x, y) == At(full, x, y)) : !(At(left, x, y) == Pixel{0, 0, 0, 0});
    }
  }
  EXPECT_EQ(wrong, 0);
}

#if !defined(_WIN32)
// Input that cannot seek, as ffmpeg or netpbm pipe it: standard input, a FIFO and bash's <(...) are read as the file
// is, for render and compare alike. What arrives is still held to the header: a stream that stops short of the
// rows it declares is one line and status 3.
TEST_F(Cli, ImagesThroughPipesAreReadAsTheFileIs) {
  Render({"--size", "64x33", "--amount", "40", "--out", "grid.pam"});
  Render({"--pattern", "ramp", "--size", "65x17", "--amount", "40", "--out", "ramp.pam"});
  std::vector<std::string> inputs = {"grid.pam", "ramp.pam"};
  if (skarveltool::PngSupported()) {
    Render({"--pattern", "ramp", "--size", "65x17", "--out", "ramp.png"});
    inputs.push_back("ramp.png");
  }
  ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
  // How each way hands the file to --in, as bash writes it.
  struct Way {
    const char* name;
    std::string before;  // put before the tool
    std::string in;      // the --in argument; SOURCE stands for the command that writes the bytes
  };
  const Way ways[] = {
      {"standard input", "SOURCE | ", "/dev/stdin"},
      {"a FIFO", "SOURCE >fifo & ", "fifo"},
      {"process substitution", "", "<(SOURCE)"},
  };
  const auto run = [&](const std::string& line) {
    const std::string command = "cd " + Quote(work.path().string()) + " && bash -c " + Quote(line) + " >" +
                                Quote(logs / "stdout") + " 2>" + Quote(logs / "stderr");
    return Finished(std::system(command.c_str()));
  };
  const auto with = [](std::string text, const std::string& source) {
    for (size_t at; (at = text.find("SOURCE")) != std::string::npos;) {
      text.replace(at, 6, source);
    }
    return text;
  };
  const std::string tool = Quote(SKARVEL_HOST_TOOL);
  for (const std::string& input : inputs) {
    Render({"--in", input, "--amount", "100", "--point-b", "50,9", "--out", "from-file.png"});
    const std::string expected = tooltest::ReadBytes(work / "from-file.png");
    for (const Way& way : ways) {
      SCOPED_TRACE(input + " through " + way.name);
      const std::string source = "cat " + input;
      const Outcome piped = run(with(way.before, source) + tool + " render --in " + with(way.in, source) +
                                " --amount 100 --point-b 50,9 --out piped.png");
      ASSERT_EQ(piped.exit, 0) << piped.err;
      EXPECT_EQ(tooltest::ReadBytes(work / "piped.png"), expected);
      const Outcome compared = run(with(way.before, source) + tool + " compare " + with(way.in, source) + " " + input);
      EXPECT_EQ(compared.exit, 0) << compared.out << compared.err;
      EXPECT_NE(compared.out.find("differing pixels: 0 of "), std::string::npos) << compared.out;
    }
  }
  // Short by a part of the last row and by every row: the header's size against the bytes that arrive.
  const std::string ramp = tooltest::ReadBytes(work / "ramp.pam");
  const size_t header = ramp.size() - size_t{65} * 17 * 8;
  struct Short {
    size_t bytes;
    const char* message;
  };
  const Short shorts[] = {{ramp.size() - 3, "truncated PAM (data ends in row 16 of 17)"},
                          {header, "truncated PAM (data ends in row 0 of 17)"}};
  for (const Short& cut : shorts) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::to_string(cut.bytes) + " bytes through " + way.name);
      std::filesystem::remove(work / "piped.png");
      const std::string source = "head -c " + std::to_string(cut.bytes) + " ramp.pam";
      const Outcome piped = run(with(way.before, source) + tool + " render --in " + with(way.in, source) + " --out piped.png");
      EXPECT_EQ(piped.exit, 3) << piped.err;
      const std::vector<std::string> lines = Lines(piped.err);
      ASSERT_EQ(lines.size(), 1u) << piped.err;
      EXPECT_NE(lines[0].find(cut.message), std::string::npos) << lines[0];
      EXPECT_FALSE(std::filesystem::exists(work / "piped.png"));
    }
  }
}
#endif

// Where the effect changes nothing (slider 0, or Point B on Point A) the whole input world is copied, as the
// compositing host copies it for an effect that does nothing: the extent holds only where pixels are worked out.
// The ramp is red 16 x column and green 16 x row, opaque; outside the extent 100,50,600,400 a worked-out render
// leaves the world as it was handed over, empty.
TEST_F(Cli, AnEffectThatChangesNothingCopiesTheWholeWorldWhateverTheExtent) {
  struct Row {
    const char* name;
    Args args;
    bool copied;  // the whole world is the ramp
  };
  const Row rows[] = {
      {"slider 0", {"--amount", "0"}, true},
      {"Point B on Point A", {"--amount", "100", "--point-a", "300,200", "--point-b", "300,200"}, true},
      {"the least slider above 0", {"--amount", "0.001"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Args args = {"--pattern", "ramp", "--extent", "100,50,600,400", "--out", "out.pam"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    Render(args);
    const World out = ReadWorld(work / "out.pam");
    int64_t ramp = 0;
    int64_t empty = 0;
    for (A_long y = 0; y < out.height(); ++y) {
      for (A_long x = 0; x < out.width(); ++x) {
        if (x >= 100 && x < 600 && y >= 50 && y < 400) {
          continue;
        }
        ramp += At(out, x, y) == Pixel{std::min(16 * x, 32768), std::min(16 * y, 32768), 0, 32768};
        empty += At(out, x, y) == Pixel{0, 0, 0, 0};
      }
    }
    const int64_t outside = int64_t{1000} * 500 - 500 * 350;
    EXPECT_EQ(row.copied ? ramp : empty, outside);
    // Inside, the least slider changes pixels near the axis but leaves the rest of the ramp as it was.
    EXPECT_EQ(At(out, 100, 250), (Pixel{1600, 4000, 0, 32768}));
  }
}

TEST_F(Cli, DepthFollowsTheInputUnlessGiven) {
  Render({"--pattern", "ramp", "--amount", "50", "--out", "ramp16.pam"});
  Render({"--in", "ramp16.pam", "--amount", "0", "--out", "copy16.pam"});
  Render({"--in", "ramp16.pam", "--amount", "0", "--depth", "8", "--out", "copy8.pam"});
  const World ramp = ReadWorld(work / "ramp16.pam");
  const World copy16 = ReadWorld(work / "copy16.pam");
  const World copy8 = ReadWorld(work / "copy8.pam");
  EXPECT_TRUE(SamePixels(copy16, ramp));  // slider 0 copies, and PAM keeps 16-bit values exactly
  EXPECT_FALSE(copy8.deep());
  EXPECT_EQ(At(copy8, 100, 250), (Pixel{12, 31, 0, 255}));  // 1600 x 255 / 32768 = 12.45; 4000 -> 31.13
  Render({"--amount", "100", "--depth", "16", "--out", "grid16.pam"});
  EXPECT_TRUE(ReadWorld(work / "grid16.pam").deep());
}

// 48 frames: the slider from 0 at frame 0 to 230 at 46, Point B from (750, 250) to (750, 480); frame 47 holds.
// Frame 23 is half-way: slider 115, Point B (750, 365).
TEST_F(Cli, RendersA48FrameSequenceWithAProgressLinePerFrame) {
  const Outcome run =
      Tool({"render", "--pattern", "ramp", "--frames", "0-47", "--amount", "0@0", "--amount", "230@46", "--point-b",
            "750,250@0", "--point-b", "750,480@46", "--quality", "draft", "--out", "seq/f_%02d.pam"});
  EXPECT_EQ(run.exit, 2) << "the folder does not exist yet";
  std::filesystem::create_directory(work.path() / "seq");
  const Outcome seq =
      Tool({"render", "--pattern", "ramp", "--frames", "0-47", "--amount", "0@0", "--amount", "230@46", "--point-b",
            "750,250@0", "--point-b", "750,480@46", "--quality", "draft", "--out", "seq/f_%02d.pam"});
  ASSERT_EQ(seq.exit, 0) << seq.err;
  const std::vector<std::string> lines = Lines(seq.err);
  ASSERT_EQ(lines.size(), 48u) << seq.err;
  for (int i = 0; i < 48; ++i) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "frame %d (%d/48) seq/f_%02d.pam", i, i + 1, i);
    EXPECT_EQ(lines[static_cast<size_t>(i)], expected);
  }
  Render({"--pattern", "ramp", "--amount", "0", "--out", "still0.pam"});
  Render(
      {"--pattern", "ramp", "--amount", "115", "--point-b", "750,365", "--quality", "draft", "--out", "still23.pam"});
  Render(
      {"--pattern", "ramp", "--amount", "230", "--point-b", "750,480", "--quality", "draft", "--out", "still46.pam"});
  EXPECT_TRUE(SamePixels(ReadWorld(work / "seq/f_00.pam"), ReadWorld(work / "still0.pam")));
  EXPECT_TRUE(SamePixels(ReadWorld(work / "seq/f_23.pam"), ReadWorld(work / "still23.pam")));
  EXPECT_TRUE(SamePixels(ReadWorld(work / "seq/f_46.pam"), ReadWorld(work / "still46.pam")));
  EXPECT_TRUE(SamePixels(ReadWorld(work / "seq/f_47.pam"), ReadWorld(work / "still46.pam")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path() / "seq"), {}), 48);
}

// A sequence's files, written while later frames render, against each frame rendered on its own.
TEST_F(Cli, SequenceFilesMatchFramesRenderedOneAtATime) {
  struct Row {
    const char* pattern;
    const char* ext;
  };
  const Row rows[] = {{"grid", "pam"}, {"ramp", "pam"}, {"grid", "png"}, {"ramp", "png"}};
  const Args animated = {"--size", "320x180", "--amount", "0@0", "--amount", "240@7", "--point-b", "240,90@0",
                         "--point-b", "200,170@7", "--extent", "10,5,300,170"};
  for (const Row& row : rows) {
    if (std::string(row.ext) == "png" && !skarveltool::PngSupported()) {
      continue;
    }
    SCOPED_TRACE(std::string(row.pattern) + " to " + row.ext);
    Args seq = {"--pattern", row.pattern, "--frames", "0-7", "--out", std::string("s_%d.") + row.ext};
    seq.insert(seq.end(), animated.begin(), animated.end());
    Render(seq);
    for (int frame = 0; frame < 8; ++frame) {
      Args one = {"--pattern", row.pattern, "--frames", std::to_string(frame), "--out", std::string("one.") + row.ext};
      one.insert(one.end(), animated.begin(), animated.end());
      Render(one);
      const std::string name = "s_" + std::to_string(frame) + "." + row.ext;
      EXPECT_EQ(tooltest::ReadBytes(work / name), tooltest::ReadBytes(work / (std::string("one.") + row.ext)))
          << name;
    }
  }
}

// Frame 3's name is taken by a folder: frames 0 to 2 are written and announced, the rest are not, no temporary
// file is left, and the one error line says how many frames were written.
TEST_F(Cli, AFrameThatCannotBeWrittenStopsTheSequenceAndKeepsTheFramesBefore) {
  std::filesystem::create_directories(work.path() / "seq" / "f_0003.pam");
  const Args animated = {"--pattern", "ramp", "--size", "200x100", "--amount", "0@0", "--amount", "200@9"};
  Args seq = {"render", "--frames", "0-9", "--out", "seq/f_%04d.pam"};
  seq.insert(seq.end(), animated.begin(), animated.end());
  const Outcome run = Tool(seq);
  EXPECT_EQ(run.exit, 3) << run.err;
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 4u) << run.err;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[static_cast<size_t>(i)],
              "frame " + std::to_string(i) + " (" + std::to_string(i + 1) + "/10) seq/f_000" + std::to_string(i) +
                  ".pam");
  }
  const std::regex error(R"(skarvel-host render: seq/f_0003\.pam: cannot write \(.+\) \(3 of 10 frames written\))");
  EXPECT_TRUE(std::regex_match(lines[3], error)) << lines[3];
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work.path() / "seq")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f_0000.pam", "f_0001.pam", "f_0002.pam", "f_0003.pam"}));
  EXPECT_TRUE(std::filesystem::is_directory(work.path() / "seq" / "f_0003.pam"));
  for (int i = 0; i < 3; ++i) {
    Args one = {"--frames", std::to_string(i), "--out", "one.pam"};
    one.insert(one.end(), animated.begin(), animated.end());
    Render(one);
    EXPECT_EQ(tooltest::ReadBytes(work / ("seq/f_000" + std::to_string(i) + ".pam")), tooltest::ReadBytes(work / "one.pam"));
  }
}

#if !defined(_WIN32) && !defined(SKARVEL_SANITIZED)
// A memory cgroup of its own, limited and without swap, that a command enters before it starts the tool; none where
// the test may not make one (not root, or no memory controller for it to use).
class MemoryCgroup {
 public:
  explicit MemoryCgroup(uint64_t bytes) {
    const std::string name = "/skarvel-test-" + std::to_string(std::random_device()());
    if (tooltest::ReadBytes("/sys/fs/cgroup/cgroup.subtree_control").find("memory") != std::string::npos) {
      Make("/sys/fs/cgroup" + name, {{"memory.max", bytes}, {"memory.swap.max", 0}});
    } else if (std::filesystem::exists("/sys/fs/cgroup/memory/memory.limit_in_bytes")) {
      Make("/sys/fs/cgroup/memory" + name, {{"memory.limit_in_bytes", bytes}, {"memory.memsw.limit_in_bytes", bytes}});
    }
  }
  ~MemoryCgroup() {
    if (!folder_.empty()) {
      rmdir(folder_.c_str());
    }
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  bool made() const { return !folder_.empty(); }
  std::string Enter() const { return "echo $$ >" + Quote(folder_ + "/cgroup.procs") + " && exec "; }

 private:
  // The first setting is the limit; the swap setting is missing where the system has no swap, which does as well.
  void Make(const std::string& folder, const std::vector<std::pair<std::string, uint64_t>>& settings) {
    if (mkdir(folder.c_str(), 0755) != 0) {
      return;
    }
    folder_ = folder;
    for (size_t i = 0; i < settings.size(); ++i) {
      std::ofstream file(folder + "/" + settings[i].first);
      file << settings[i].second << std::flush;
      if (i == 0 && !file) {
        rmdir(folder.c_str());
        folder_.clear();
        return;
      }
    }
  }

  std::string folder_;
};

// Memory for a world that cannot be had: one line naming the world, status 3, no file; never the out-of-memory killer.
// Under a cap on the address space an allocation fails: a 4096x4096 16-bit world takes 134 MB, so under 100 MB the
// input cannot be made, under 220 MB it can, but not with an output world beside it (each side some 60 MB from the
// edge, since thread stacks and the C library's arenas take address space as the threads happen to meet). Under a
// cgroup's limit an allocation succeeds and touching it would meet the killer; the tool keeps 64 MiB aside for what it
// allocates besides. A 2048x2048 16-bit world takes 34 MB (32 MiB), so under 24 MB the input does not fit, under 120 MB
// not with an output world beside it, and under 300 MB a sequence on 16 threads, which would keep 17 output worlds in
// flight, keeps as many as fit and ends. A noisy picture's PNG stream takes as much again while it is written (the
// ramp's a few pages of the room laid out for it): a frame is then 64 MiB and the input 32, so 155 MiB holds the input
// and a world but not its stream, 210 MiB one frame in flight and 270 MiB two, where counting the worlds alone put two
// and three in flight and met the killer.
// (A sanitizer's runtime reserves more address space than that.)
TEST_F(Cli, AWorldWhoseMemoryCannotBeHadIsOneLineNamingIt) {
  enum class Cap { kAddressSpace, kCgroup };
  struct Row {
    const char* name;
    Cap cap;
    int kilobytes;
    const char* size;  // of the ramp, or "noisy" for the noisy picture (2048x2048)
    const char* threads;
    long frames;
    const char* expected;  // the one line, or empty when every frame is written
    bool needsPng = false;
  };
  const Row rows[] = {
      {"input", Cap::kAddressSpace, 100000, "4096x4096", "1", 3,
       "skarvel-host render: cannot allocate the input world of 4096x4096 16-bit pixels"},
      {"output", Cap::kAddressSpace, 220000, "4096x4096", "1", 3,
       "skarvel-host render: cannot allocate an output world of 4096x4096 16-bit pixels (0 of 3 frames written)"},
      {"input under a cgroup", Cap::kCgroup, 24000, "2048x2048", "16", 3,
       "skarvel-host render: cannot allocate the input world of 2048x2048 16-bit pixels"},
      {"output under a cgroup", Cap::kCgroup, 120000, "2048x2048", "16", 3,
       "skarvel-host render: cannot allocate an output world of 2048x2048 16-bit pixels (0 of 3 frames written)"},
      {"frames in flight under a cgroup", Cap::kCgroup, 300000, "2048x2048", "16", 24, ""},
      {"a noisy frame's stream under a cgroup", Cap::kCgroup, 155 * 1024, "noisy", "16", 6,
       "skarvel-host render: cannot allocate an output world and its PNG stream of 2048x2048 16-bit pixels (0 of 6 "
       "frames written)",
       true},
      {"one noisy frame in flight under a cgroup", Cap::kCgroup, 210 * 1024, "noisy", "16", 6, "", true},
      {"two noisy frames in flight under a cgroup", Cap::kCgroup, 270 * 1024, "noisy", "16", 6, "", true},
  };
  // Camera-like: a smooth picture with its lower 7 bits of 15 noise, about half of it compressible.
  const std::string noisy = logs / "noisy.pam";
  {
    World picture(2048, 2048, true);
    std::mt19937 noise(7);
    for (A_long y = 0; y < picture.height(); ++y) {
      for (A_long x = 0; x < picture.width(); ++x) {
        const auto sample = [&](int smooth) { return static_cast<A_u_short>((smooth & 0xFF) << 7 | (noise() & 0x7F)); };
        picture.At16(x, y) = PF_Pixel16{32768, sample(x / 8 + y / 32), sample(x / 16), sample(y / 8)};
      }
    }
    skarveltool::WriteImage(noisy, picture);
  }
  const std::string ext = skarveltool::PngSupported() ? ".png" : ".pam";
  for (const Row& row : rows) {
    if (row.needsPng && !skarveltool::PngSupported()) {
      continue;
    }
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(work.path() / "seq");
    std::filesystem::create_directories(work.path() / "seq");
    std::string cap = "ulimit -v " + std::to_string(row.kilobytes) + " && exec ";
    std::optional<MemoryCgroup> cgroup;
    if (row.cap == Cap::kCgroup) {
      cgroup.emplace(uint64_t{1024} * static_cast<uint64_t>(row.kilobytes));
      if (!cgroup->made()) {
        std::printf("skipped: %s (no memory cgroup can be made here)\n", row.name);
        continue;
      }
      cap = cgroup->Enter();
    }
    Args args = {"render", "--threads", row.threads, "--frames", "0-" + std::to_string(row.frames - 1),
                 "--amount", "100", "--out", "seq/f_%02d" + ext};
    if (std::string(row.size) == "noisy") {
      args.insert(args.end(), {"--in", noisy});
    } else {
      args.insert(args.end(), {"--pattern", "ramp", "--size", row.size});
    }
    const Outcome run = Finished(std::system(Command(args, cap).c_str()));
    if (*row.expected == '\0') {
      EXPECT_EQ(run.exit, 0) << run.err;
      EXPECT_EQ(work.Names().size(), 1u);
      EXPECT_EQ(static_cast<long>(std::distance(std::filesystem::directory_iterator(work.path() / "seq"), {})),
                row.frames);
    } else {
      EXPECT_EQ(run.exit, 3);
      EXPECT_EQ(Lines(run.err), std::vector<std::string>{row.expected});
      EXPECT_TRUE(std::filesystem::is_empty(work.path() / "seq"));
    }
  }
}
#endif

#if !defined(_WIN32)
// SIGINT, SIGTERM, SIGHUP or SIGQUIT mid-way: once a sequence's first frame has its name, or while a single frame's
// temporary file is being written. The frames named before the signal stay whole, no other file is left, and the last line says
// how many frames were written. With standard error a full pipe whose reader has stopped reading, the progress line
// after the first frame blocks with the stream's lock held; the signal still ends the tool at once, its line left
// out rather than waited for.
TEST_F(Cli, AnInterruptedRenderLeavesOnlyTheFramesWritten) {
  struct Row {
    Args args;
    int signal;
    long frames;
    std::string ext;
    bool stuckReader = false;
  };
  const std::string png = skarveltool::PngSupported() ? ".png" : ".pam";
  const Args animated = {"--amount",  "0@0",       "--amount",  "250@199",
                         "--point-b", "900,100@0", "--point-b", "900,600@199"};
  // Single frames big enough, and compressed hard enough, that their file takes a while to write.
  const Row rows[] = {
      {{"--size", "1280x720", "--frames", "0-199", "--out", "f_%04d" + png}, SIGINT, 200, png},
      {{"--pattern", "ramp", "--size", "1280x720", "--frames", "0-199", "--out", "f_%04d.pam"}, SIGTERM, 200, ".pam"},
      {{"--size", "4000x4000", "--png-compression", "9", "--out", "one" + png}, SIGINT, 1, png},
      {{"--pattern", "ramp", "--size", "4000x4000", "--png-compression", "9", "--out", "one" + png}, SIGTERM, 1, png},
      {{"--size", "1280x720", "--frames", "0-199", "--out", "f_%04d" + png}, SIGHUP, 200, png},
      {{"--pattern", "ramp", "--size", "1280x720", "--frames", "0-199", "--out", "f_%04d.pam"}, SIGQUIT, 200, ".pam"},
      {{"--size", "4000x4000", "--png-compression", "9", "--out", "one" + png}, SIGHUP, 1, png},
      {{"--pattern", "ramp", "--size", "4000x4000", "--png-compression", "9", "--out", "one" + png}, SIGQUIT, 1, png},
      {{"--size", "1280x720", "--frames", "0-199", "--out", "f_%04d.pam"}, SIGTERM, 200, ".pam", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[row.args.size() - 1] + " " + SignalName(row.signal));
    std::filesystem::remove_all(work.path());
    std::filesystem::create_directory(work.path());
    Args args = {"render"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.insert(args.end(), animated.begin(), animated.end());
    // The stuck reader's pipe, filled before the tool starts, so that its first write blocks.
    int ends[2] = {-1, -1};
    std::string filler;
    if (row.stuckReader) {
      ASSERT_EQ(pipe(ends), 0);
      ASSERT_LT(ends[1], 10) << "the shell takes one digit";
      fcntl(ends[0], F_SETFD, FD_CLOEXEC);  // the test the only reader, so that closing it unsticks a writer
      const int flags = fcntl(ends[1], F_GETFL);
      fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
      while (write(ends[1], "x", 1) == 1) {
        filler += 'x';
      }
      fcntl(ends[1], F_SETFL, flags);
    }
    std::optional<std::chrono::steady_clock::time_point> firstFrame;
    const Outcome run = Interrupt(
        args, row.signal,
        [&] {
          if (row.frames > 1) {
            if (!firstFrame && std::filesystem::exists(work / ("f_0000" + row.ext))) {
              firstFrame = std::chrono::steady_clock::now();
            }
            // Time for the progress line after it to reach the full pipe.
            return firstFrame && (!row.stuckReader ||
                                  std::chrono::steady_clock::now() > *firstFrame + std::chrono::milliseconds(200));
          }
          const std::vector<std::string> names = work.Names();
          return std::any_of(names.begin(), names.end(),
                             [](const std::string& n) { return n.find(".tmp") != std::string::npos; });
        },
        false, row.stuckReader ? " 2>&" + std::to_string(ends[1]) : "", [&] {
          close(ends[0]);
          ends[0] = -1;
        });
    EXPECT_EQ(run.exit, 128 + row.signal) << run.err;
    std::vector<std::string> names = work.Names();
    long written = 0;
    if (row.stuckReader) {
      close(ends[1]);
      EXPECT_LT(run.secondsAfterSignal, 1.0) << "the tool waited on standard error";
      std::string left;
      char buffer[4096];
      if (ends[0] >= 0) {
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
          left.append(buffer, static_cast<size_t>(got));
        }
        close(ends[0]);
        // The full pipe took no line, so none is there, nor a piece of one.
        EXPECT_EQ(left, filler);
      }
      written = static_cast<long>(std::count_if(names.begin(), names.end(), [&](const std::string& n) {
        return n.size() > row.ext.size() && n.compare(n.size() - row.ext.size(), row.ext.size(), row.ext) == 0;
      }));
    } else {
      const std::vector<std::string> lines = Lines(run.err);
      std::smatch match;
      const std::regex last("interrupted: ([0-9]+) of " + std::to_string(row.frames) + " frames written");
      ASSERT_TRUE(!lines.empty() && std::regex_match(lines.back(), match, last)) << run.err;
      written = std::stol(match[1]);
    }
    std::vector<std::string> expected;
    for (long frame = 0; frame < written; ++frame) {
      char name[32];
      std::snprintf(name, sizeof name, "f_%04ld%s", frame, row.ext.c_str());
      expected.push_back(name);
    }
    EXPECT_EQ(names, expected) << "a temporary file was left behind";
    if (row.frames > 1) {
      ASSERT_GE(written, 1);
      EXPECT_EQ(ReadWorld(work / expected.back()).width(), 1280);  // the last one named is whole
    } else {
      EXPECT_EQ(written, 0);
    }
  }
}

// A signal the tool was started ignoring (a background job's SIGINT, SIGHUP under nohup) is left alone: the
// sequence runs to its end.
TEST_F(Cli, ASignalIgnoredAtTheStartStaysIgnored) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(SignalName(signal));
    std::filesystem::remove_all(work.path());
    std::filesystem::create_directory(work.path());
    const Outcome run = Interrupt(
        {"render", "--size", "320x180", "--frames", "0-99", "--amount", "0@0", "--amount", "250@99", "--out",
         "f_%02d.pam"},
        signal, [&] { return std::filesystem::exists(work / "f_00.pam"); }, true);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(work.Names().size(), 100u);
  }
}
#endif

#if !defined(_WIN32)
// Output that does not all arrive is a failure: standard output on a full disk or into a pipe whose reader has
// gone is one line and status 3 (SIGPIPE is ignored, so the write fails rather than the process ending where it
// stands). Progress that cannot be written stops a sequence as a file would: the frame already named stays, and
// no temporary file is left.
TEST_F(Cli, OutputThatCannotBeWrittenIsOneLineAndStatus3) {
  Render({"--size", "8x4", "--out", "a.pam"});
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);  // the reader is gone before the tool starts
  ASSERT_LT(ends[1], 10) << "the shell takes one digit";
  const std::string closed = std::to_string(ends[1]);
  struct Row {
    Args args;
    std::string redirect;
    std::string line;  // on standard error; empty where that is the stream that cannot be written
  };
  const std::string full = "(No space left on device)";
  const Row rows[] = {
      {{"info"}, ">/dev/full", "skarvel-host info: cannot write standard output " + full},
      {{"--version"}, ">/dev/full", "skarvel-host --version: cannot write standard output " + full},
      {{"--help"}, ">/dev/full", "skarvel-host --help: cannot write standard output " + full},
      {{"render", "--help"}, ">/dev/full", "skarvel-host render: cannot write standard output " + full},
      {{"compare", "a.pam", "a.pam"}, ">/dev/full", "skarvel-host compare: cannot write standard output " + full},
      {{"info"}, ">&" + closed, "skarvel-host info: cannot write standard output (Broken pipe)"},
      {{"render", "--size", "320x180", "--frames", "0-23", "--amount", "0@0", "--amount", "250@23", "--out",
        "f_%02d.pam"},
       "2>&" + closed,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.redirect);
    const Outcome run = Finished(std::system(Command(row.args, "", row.redirect).c_str()));
    EXPECT_EQ(run.exit, 3) << run.err;
    if (!row.line.empty()) {
      EXPECT_EQ(run.err, row.line + "\n");
    } else {
      EXPECT_EQ(work.Names(), (std::vector<std::string>{"a.pam", "f_00.pam"})) << "a temporary file was left";
      EXPECT_EQ(ReadWorld(work / "f_00.pam").width(), 320);
    }
  }
  close(ends[1]);
}
#endif

// A name as long as the folder takes (255 bytes here) is written: its temporary name is cut to fit beside it.
TEST_F(Cli, OutputNamesAsLongAsTheSystemAllowsAreWritten) {
  const std::string png = skarveltool::PngSupported() ? ".png" : ".pam";
  struct Row {
    std::string out;
    std::vector<std::string> files;
  };
  const Row rows[] = {
      {std::string(240, 'a') + ".pam", {std::string(240, 'a') + ".pam"}},
      {std::string(246, 'b') + png, {std::string(246, 'b') + png}},
      {std::string(251, 'c') + ".pam", {std::string(251, 'c') + ".pam"}},
      {std::string(242, 'd') + "_%03d" + png,
       {std::string(242, 'd') + "_000" + png, std::string(242, 'd') + "_001" + png,
        std::string(242, 'd') + "_002" + png}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.files[0].size()) + " bytes");
    std::filesystem::remove_all(work.path());
    std::filesystem::create_directory(work.path());
    Args args = {"--size", "64x32", "--amount", "100", "--out", row.out};
    if (row.files.size() > 1) {
      args.insert(args.end(), {"--frames", "0-2"});
    }
    Render(args);
    EXPECT_EQ(work.Names(), row.files);
    EXPECT_EQ(ReadWorld(work / row.files[0]).width(), 64);
  }
}

TEST_F(Cli, PngCompressionTradesSizeForSpeedAndKeepsThePixels) {
  if (!skarveltool::PngSupported()) {
    GTEST_SKIP() << "built without libpng";
  }
  const Args picture = {"--pattern", "ramp", "--size", "320x180", "--amount", "120"};
  std::map<std::string, std::string> bytes;
  for (const char* level : {"", "0", "6", "9"}) {
    Args args = picture;
    if (*level != '\0') {
      args.insert(args.end(), {"--png-compression", level});
    }
    const std::string name = std::string("c") + level + ".png";
    args.insert(args.end(), {"--out", name});
    Render(args);
    bytes[level] = tooltest::ReadBytes(work / name);
    EXPECT_TRUE(SamePixels(ReadWorld(work / name), ReadWorld(work / "c.png"))) << "level " << level;
  }
  EXPECT_EQ(bytes["6"], bytes[""]) << "the default is zlib's own level";
  EXPECT_GT(bytes["0"].size(), bytes[""].size());
  EXPECT_LE(bytes["9"].size(), bytes[""].size());
}

TEST_F(Cli, StatsPrintsTheRenderTimeAndRateOfEachFrame) {
  const Outcome run = Tool({"render", "--amount", "100", "--stats", "--frames", "3-4", "--out", "s_%d.pam"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 4u) << run.err;
  const std::regex stats(R"(frame [34]: render [0-9]+\.[0-9]{3} ms, [0-9]+\.[0-9] Mpixel/s \(500000 pixels\))");
  EXPECT_TRUE(std::regex_match(lines[0], stats)) << lines[0];
  EXPECT_EQ(lines[1], "frame 3 (1/2) s_3.pam");
  EXPECT_TRUE(std::regex_match(lines[2], stats)) << lines[2];
  EXPECT_EQ(lines[3], "frame 4 (2/2) s_4.pam");
}

TEST_F(Cli, InfoPrintsWhatAHostLearns) {
  const Outcome run = Tool({"info"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  // Carriage returns in the about text become lines of their own.
  EXPECT_TRUE(has("  TQ Skarvel, v1.6  (Win x64)")) << run.out;
  EXPECT_TRUE(has("  Opens a hole in the layer.")) << run.out;
  EXPECT_TRUE(has("version: 1.6.0, stage release (3), build 0 (0x000B0600)")) << run.out;
  EXPECT_TRUE(has("out_flags: PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_DEEP_COLOR_AWARE (0x02000040)")) << run.out;
  EXPECT_TRUE(has("out_flags2: PF_OutFlag2_SUPPORTS_THREADED_RENDERING (0x08000000)")) << run.out;
  EXPECT_TRUE(has("  1 \"Point A\", id 1: point (6), default 25%, 50% of the layer, restrict bounds no")) << run.out;
  EXPECT_TRUE(has("  2 \"Point B\", id 2: point (6), default 75%, 50% of the layer, restrict bounds no")) << run.out;
  EXPECT_TRUE(
      has("  3 \"Skarvel\", id 3: fixed slider (2), default 0, valid range 0 to 250 (what may be typed), slider "
          "range 0 to 100 (the slider's travel), precision 1, display flags 0"))
      << run.out;
  EXPECT_TRUE(has("  name: TQ Skarvel")) << run.out;
  EXPECT_TRUE(has("  entry point: MainEntry")) << run.out;
  EXPECT_TRUE(has("  api version: 13.28")) << run.out;
}

TEST_F(Cli, CompareReportsDifferencesAndExitsOneBeyondTheTolerance) {
  Render({"--pattern", "ramp", "--out", "a.pam"});
  Render({"--pattern", "ramp", "--out", "b.pam"});
  Render({"--pattern", "ramp", "--amount", "100", "--out", "c.pam"});
  Render({"--pattern", "ramp", "--size", "10x10", "--out", "small.pam"});
  const Outcome same = Tool({"compare", "a.pam", "b.pam"});
  EXPECT_EQ(same.exit, 0) << same.out << same.err;
  EXPECT_NE(same.out.find("differing pixels: 0 of 500000"), std::string::npos) << same.out;
  const Outcome differ = Tool({"compare", "a.pam", "c.pam"});
  EXPECT_EQ(differ.exit, 1) << differ.out << differ.err;
  EXPECT_NE(differ.out.find("alpha 32768"), std::string::npos) << differ.out;  // the hole: opaque against clear
  EXPECT_EQ(Tool({"compare", "a.pam", "c.pam", "--tolerance", "65535"}).exit, 0);
  const Outcome sizes = Tool({"compare", "a.pam", "small.pam"});
  EXPECT_EQ(sizes.exit, 1);
  EXPECT_NE(sizes.out.find("sizes differ"), std::string::npos) << sizes.out;
  const Outcome missing = Tool({"compare", "a.pam", "nothing.pam"});
  EXPECT_EQ(missing.exit, 3);
  EXPECT_EQ(Lines(missing.err).size(), 1u);
  EXPECT_NE(missing.err.find("nothing.pam: cannot open"), std::string::npos) << missing.err;
}

// Each command's help names every option it takes and no other, so that it stays the reference for them.
// Differences in the files' own units: one step at maxval 65535 or 255 is one, and files of two maxvals meet at the
// larger, where one step of 255 is 257 of 65535.
TEST_F(Cli, CompareCountsInTheFilesOwnUnits) {
  // Two pixels of gray, as a PAM of maxval max: one or two bytes a sample, big-endian.
  const auto gray = [&](const std::string& name, unsigned max, unsigned first, unsigned second) {
    std::string bytes =
        "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL " + std::to_string(max) + "\nTUPLTYPE GRAYSCALE\nENDHDR\n";
    for (unsigned v : {first, second}) {
      if (max > 255) {
        bytes += static_cast<char>(v >> 8);
      }
      bytes += static_cast<char>(v & 0xFF);
    }
    tooltest::WriteBytes(work / name, bytes);
  };
  gray("a16.pam", 65535, 40000, 65535);
  gray("b16.pam", 65535, 40001, 65535);
  gray("a8.pam", 255, 100, 255);
  gray("b8.pam", 255, 101, 255);
  gray("c16.pam", 65535, 100 * 257, 65535);  // a8 exactly
  gray("d16.pam", 65535, 100 * 257 + 1, 65535);
  struct Row {
    Args args;
    int exit;
    std::string out;
  };
  const auto mixedWith = [&](const std::string& other) {
    return "maxvals differ: a8.pam has 255, " + other + " has 65535; compared at 65535\n";
  };
  const Row rows[] = {
      {{"a16.pam", "b16.pam"},
       1,
       "max difference: red 1, green 1, blue 1, alpha 0 (samples of 0..65535)\n"
       "differing pixels: 1 of 2; beyond tolerance 0: 1\n"},
      {{"a16.pam", "b16.pam", "--tolerance", "1"},
       0,
       "max difference: red 1, green 1, blue 1, alpha 0 (samples of 0..65535)\n"
       "differing pixels: 1 of 2; beyond tolerance 1: 0\n"},
      {{"a8.pam", "b8.pam"},
       1,
       "max difference: red 1, green 1, blue 1, alpha 0 (samples of 0..255)\n"
       "differing pixels: 1 of 2; beyond tolerance 0: 1\n"},
      {{"a8.pam", "c16.pam"},
       0,
       mixedWith("c16.pam") + "max difference: red 0, green 0, blue 0, alpha 0 (samples of 0..65535)\n"
                              "differing pixels: 0 of 2; beyond tolerance 0: 0\n"},
      {{"a8.pam", "d16.pam"},
       1,
       mixedWith("d16.pam") + "max difference: red 1, green 1, blue 1, alpha 0 (samples of 0..65535)\n"
                              "differing pixels: 1 of 2; beyond tolerance 0: 1\n"},
      {{"b8.pam", "c16.pam", "--tolerance", "256"},
       1,
       "maxvals differ: b8.pam has 255, c16.pam has 65535; compared at 65535\n"
       "max difference: red 257, green 257, blue 257, alpha 0 (samples of 0..65535)\n"
       "differing pixels: 1 of 2; beyond tolerance 256: 1\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    Args args = {"compare"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const Outcome run = Tool(args);
    EXPECT_EQ(run.exit, row.exit) << run.err;
    EXPECT_EQ(run.out, row.out);
  }
}

// PAM keeps the world's samples, at maxval 255 or 32768; a 16-bit PNG passes through the world's 0..32768, so every
// one of its 65536 values comes back within one step, and some do not come back exactly.
TEST_F(Cli, FilesHoldTheWorldsSamplesAsTheHelpSays) {
  Render({"--size", "4x2", "--out", "eight.pam"});
  Render({"--pattern", "ramp", "--size", "4x2", "--out", "sixteen.pam"});
  EXPECT_NE(tooltest::ReadBytes(work / "eight.pam").find("\nMAXVAL 255\n"), std::string::npos);
  EXPECT_NE(tooltest::ReadBytes(work / "sixteen.pam").find("\nMAXVAL 32768\n"), std::string::npos);
  if (!skarveltool::PngSupported()) {
    return;
  }
  std::string every = "P7\nWIDTH 256\nHEIGHT 256\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n";
  for (int v = 0; v < 65536; ++v) {
    every += static_cast<char>(v >> 8);
    every += static_cast<char>(v & 0xFF);
  }
  tooltest::WriteBytes(work / "every.pam", every);
  Render({"--in", "every.pam", "--out", "every.png"});
  const Outcome exact = Tool({"compare", "every.pam", "every.png"});
  EXPECT_EQ(exact.exit, 1);
  EXPECT_NE(exact.out.find("max difference: red 1, green 1, blue 1, alpha 0 (samples of 0..65535)"), std::string::npos)
      << exact.out;
  EXPECT_EQ(Tool({"compare", "every.pam", "every.png", "--tolerance", "1"}).exit, 0);
}

TEST_F(Cli, HelpOnEachCommandNamesExactlyItsOptions) {
  for (const char* command : {"render", "info", "compare"}) {
    SCOPED_TRACE(command);
    const Outcome run = Tool({command, "--help"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out.rfind(std::string("usage: skarvel-host ") + command, 0), 0u) << run.out;
    std::set<std::string> named = {"--help"};
    const std::regex option("--[a-z][a-z0-9-]*");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), option); it != std::sregex_iterator(); ++it) {
      named.insert(it->str());
    }
    const std::vector<std::string> taken = skarveltool::OptionNames(command);
    EXPECT_EQ(named, std::set<std::string>(taken.begin(), taken.end())) << run.out;
  }
}

// A usage error is one line that says what would have been right, and nothing is written.
TEST_F(Cli, UsageErrorsAreOneLineThatPointsTheWay) {
  struct Row {
    Args args;
    std::string line;
  };
  const Row rows[] = {
      {{"rendr"},
       "skarvel-host: unknown command 'rendr' (did you mean render? the commands are render, info and "
       "compare)"},
      {{"paint"}, "skarvel-host: unknown command 'paint' (the commands are render, info and compare)"},
      {{"render", "--amuont", "80", "--out", "x.png"},
       "skarvel-host render: unknown option '--amuont' (did you mean --amount?)"},
      {{"render", "--amount", "80", "--bogus", "--out", "x.png"},
       "skarvel-host render: unknown option '--bogus' (--help lists the options)"},
      {{"render", "--out", "x.png", "extra"},
       "skarvel-host render: unexpected argument 'extra' (values follow their options, as in --name VALUE)"},
      {{"info", "extra"},
       "skarvel-host info: unexpected argument 'extra' (values follow their options, as in --name VALUE)"},
      {{"compare", "a.png", "b.png", "--tolerence", "1"},
       "skarvel-host compare: unknown option '--tolerence' (did you mean --tolerance?)"},
      {{"render", "--amount", "80@10", "--out", "x_%04d.png"},
       "skarvel-host render: --out: 'x_%04d.png' has a frame field, and no --frames A-B says which frames"},
      {{"render", "--frames", "0-2", "--out", "x_%4d.png"},
       "skarvel-host render: --out: 'x_%4d.png' has a field padded with spaces (the frame field is %d, or %0Nd for "
       "N digits, N up to 12)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const Outcome run = Tool(row.args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.err, row.line + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(work.Names(), std::vector<std::string>{});
  }
}

// What scripts rely on: which stream carries the text and the exit status. Usage asked for goes to standard
// output with 0; usage as a complaint goes to standard error with 2; --version names the tool, then the module.
TEST_F(Cli, UsageAndVersionGoToTheirStreamsWithTheirStatus) {
  const std::string noEntry = SKARVEL_NO_ENTRY_MODULE;
  const std::string versionLine = "skarvel-host 1.6.0\n";
  const std::string moduleLine = "module: TQ Skarvel 1\\.6\\.0 \\(.+Skarvel\\.(so|aex)\\)\n";
  struct Row {
    Args args;
    int exit;
    std::string out;  // a regular expression for the whole of standard output
    std::string err;  // and of standard error
  };
  const Row rows[] = {
      {{}, 2, "", "usage: skarvel-host COMMAND \\[options\\]\n[^]*"},
      {{"--help"}, 0, "usage: skarvel-host COMMAND \\[options\\]\n[^]*", ""},
      {{"-h"}, 0, "usage: skarvel-host COMMAND \\[options\\]\n[^]*", ""},
      {{"help"}, 0, "usage: skarvel-host COMMAND \\[options\\]\n[^]*", ""},
      {{"--version"}, 0, versionLine + moduleLine, ""},
      {{"-V"}, 0, versionLine + moduleLine, ""},
      {{"--version", "--help"}, 0, "usage: skarvel-host --version \\[--module PATH\\]\n[^]*", ""},
      // The tool's own version still shows when the module cannot say its own.
      {{"--version", "--module", noEntry},
       3,
       versionLine,
       "skarvel-host --version: " + Literal(noEntry) + ": module does not export MainEntry\n"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.args) {
      shown += " " + a;
    }
    SCOPED_TRACE("skarvel-host" + shown);
    const Outcome run = Tool(row.args);
    EXPECT_EQ(run.exit, row.exit) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(row.out))) << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(row.err))) << run.err;
  }
}

// Each bad input: exit status, one line on standard error naming the file or option, and no output file.
TEST_F(Cli, EveryBadInputGetsOneLineAndLeavesNoFile) {
  World small(8, 4, false);
  skarveltool::WriteImage(work / "good.pam", small);
  const std::string good = tooltest::ReadBytes(work / "good.pam");
  tooltest::WriteBytes(work / "truncated.pam", good.substr(0, good.size() - 7));
  tooltest::WriteBytes(work / "huge.pam",
                       "P7\nWIDTH 40000\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  tooltest::WriteBytes(work / "fake.so", "not a library\n");
  if (skarveltool::PngSupported()) {
    skarveltool::WriteImage(work / "good.png", small);
    std::string png = tooltest::ReadBytes(work / "good.png");
    tooltest::WriteBytes(work / "truncated.png", png.substr(0, png.size() / 2));
    png[png.size() / 2] = static_cast<char>(png[png.size() / 2] ^ 0x5A);
    tooltest::WriteBytes(work / "corrupt.png", png);
  }
  const std::vector<std::string> inputs = work.Names();

  struct Row {
    Args args;
    int exit;
    std::string message;
    bool needsPng;
  };
  const std::string noEntry = SKARVEL_NO_ENTRY_MODULE;
  const std::string failing = SKARVEL_FAILING_MODULE;
  const Row rows[] = {
      {{"--bogus"}, 2, "unknown option '--bogus'", false},
      {{"--point-a", "250;250"}, 2, "--point-a: '250;250' is not a point", false},
      {{"--amount", "251"}, 2, "--amount: '251' is outside the slider's valid range (0 to 250)", false},
      {{"--amount", "-1@3"}, 2, "--amount: '-1@3' is outside the slider's valid range", false},
      {{"--par", "0/1"}, 2, "--par: '0/1' is not a positive ratio", false},
      {{"--par", "-1/2"}, 2, "--par: '-1/2' is not a positive ratio", false},
      {{"--downsample", "0"}, 2, "--downsample: '0' is out of range", false},
      {{"--downsample", "2,-1"}, 2, "--downsample: '2,-1' is out of range", false},
      {{"--frames", "9-3"}, 2, "--frames: '9-3' runs backwards", false},
      {{"--extent", "0,0,1001,500"}, 2, "--extent: 0,0,1001,500 reaches beyond the 1000x500 world", false},
      {{"--out", "no/such/folder/x.png"}, 2, "--out: folder 'no/such/folder' does not exist", false},
      {{"--out", "x.tif"}, 2, "--out: 'x.tif' is neither .png nor .pam", false},
      {{"--in", "missing.png"}, 3, "missing.png: cannot open", false},
      {{"--in", "truncated.pam"}, 3, "truncated.pam: truncated PAM", false},
      {{"--in", "huge.pam"}, 3, "huge.pam: image size 40000x1 is too large", false},
      {{"--in", "truncated.png"}, 3, "truncated.png: truncated or corrupt PNG", true},
      {{"--in", "corrupt.png"}, 3, "corrupt.png: truncated or corrupt PNG", true},
      {{"--in", "fake.so"}, 3, "fake.so: neither a PNG nor a PAM", false},
      {{"--module", "missing/Skarvel.so"}, 3, "missing/Skarvel.so: cannot load module", false},
      {{"--module", "fake.so"}, 3, "fake.so: cannot load module", false},
      {{"--module", noEntry}, 3, noEntry + ": module does not export MainEntry", false},
      {{"--module", failing}, 3, "frame 0: the module's render failed with PF_Err_OUT_OF_MEMORY (4)", false},
      {{"--module", failing, "--frames", "0-2", "--out", "f_%d.pam"},
       3,
       "frame 0: the module's render failed with PF_Err_OUT_OF_MEMORY (4) (0 of 3 frames written)",
       false},
  };
  for (const Row& row : rows) {
    if (row.needsPng && !skarveltool::PngSupported()) {
      continue;
    }
    Args args = {"render", "--amount", "100"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    if (std::find(row.args.begin(), row.args.end(), "--out") == row.args.end()) {
      args.insert(args.end(), {"--out", "out.pam"});
    }
    const Outcome run = Tool(args);
    SCOPED_TRACE(row.message);
    EXPECT_EQ(run.exit, row.exit) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("skarvel-host render: " + row.message, 0), 0u) << lines[0];
    EXPECT_EQ(work.Names(), inputs) << "a file was left behind";
  }
  const Outcome info = Tool({"info", "--module", noEntry});
  EXPECT_EQ(info.exit, 3);
  EXPECT_EQ(Lines(info.err).size(), 1u) << info.err;
  EXPECT_NE(info.err.find(noEntry + ": module does not export MainEntry"), std::string::npos) << info.err;
}

// Bytes from a file, an option or a file name reach the terminal escaped, so a crafted one cannot drive it.
TEST_F(Cli, MessagesShowControlBytesEscaped) {
  tooltest::WriteBytes(work / "header.pam", "P7\n\x03IDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01");
  const std::string oddName = "title\x1b]0;owned\x07\xff.pam";
  struct Row {
    Args args;
    std::string message;
  };
  const Row rows[] = {
      {{"render", "--in", "header.pam", "--out", "o.pam"},
       "skarvel-host render: header.pam: corrupt PAM (unknown header line '\\x03IDTH')"},
      {{"render", "--amount", "5\x1b[2J", "--out", "o.pam"},
       "skarvel-host render: --amount: '5\\x1B[2J' is not a number"},
      {{"render", "--in", oddName, "--out", "o.pam"},
       "skarvel-host render: title\\x1B]0;owned\\x07\\xFF.pam: cannot open"},
      {{"compare", oddName, "header.pam"}, "skarvel-host compare: title\\x1B]0;owned\\x07\\xFF.pam: cannot open"},
      {{"paint\x1b[5m"}, "skarvel-host: unknown command 'paint\\x1B[5m'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const Outcome run = Tool(row.args);
    EXPECT_NE(run.exit, 0);
    EXPECT_EQ(run.err.rfind(row.message, 0), 0u) << run.err;
    for (char c : run.err) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "raw byte " << int{byte} << " in " << run.err;
    }
  }
}

}  // namespace
