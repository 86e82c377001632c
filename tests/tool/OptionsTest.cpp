// The render command line: what each option sets, what each refusal says, and keyframes as the host's tracks.
#include <gtest/gtest.h>

#include <functional>

#include "Options.h"
#include "RenderSession.h"
#include "ToolError.h"

namespace {

using skarveltool::ParseCompareOptions;
using skarveltool::ParseInfoOptions;
using skarveltool::ParseRenderOptions;
using skarveltool::RenderOptions;
using skarveltool::ToolError;
using Args = std::vector<std::string>;

// Takes a copy, so the row stays as written for the trace. The default name has no frame field,
// which suits a still or a single frame but not a range.
Args WithOut(Args args, const std::string& out = "o.png") {
  args.insert(args.end(), {"--out", out});
  return args;
}

// Pins what a bare command line renders, so a changed default fails here and doesn't silently
// alter pictures. The name given is the one setting a render can't do without.
TEST(RenderOptions, DefaultsAreTheHostsAndTheWorkedExamplesPicture) {
  const RenderOptions o = ParseRenderOptions({"--out", "opening.png"});
  EXPECT_EQ(o.out, "opening.png");
  EXPECT_TRUE(o.in.empty());
  EXPECT_EQ(o.pattern, skarveltool::Pattern::kGrid);
  EXPECT_EQ(o.width, 1000);
  EXPECT_EQ(o.height, 500);
  EXPECT_TRUE(o.pointA.empty());
  EXPECT_TRUE(o.pointB.empty());
  EXPECT_TRUE(o.amount.empty());
  EXPECT_TRUE(o.highQuality);
  // This goes with the grid pattern; the next test shows that --in and the ramp pattern change the
  // depth when --depth is not given.
  EXPECT_EQ(o.depth, 8);
  EXPECT_EQ(o.downsampleX, 1);
  EXPECT_EQ(o.downsampleY, 1);
  EXPECT_EQ(o.pixelAspect.num, 1);
  EXPECT_EQ(o.pixelAspect.den, 1);
  EXPECT_FALSE(o.hasExtent);
  // Can only mean that no number was given, as --threads refuses 0.
  EXPECT_EQ(o.threads, 0);
  EXPECT_FALSE(o.sequence);
  EXPECT_EQ(o.fps.num, 24);
  EXPECT_EQ(o.fps.den, 1);
  EXPECT_FALSE(o.stats);
  // Likewise outside what the option accepts, 0 to 9, so it can't be mistaken for a chosen level.
  EXPECT_EQ(o.pngCompression, -1);
  EXPECT_FALSE(o.channelAverage);
}

// Each row parses one small command line and checks the result with its own predicate, including
// settings that follow from others: --in leaves depth at 0 and the ramp pattern raises it to 16,
// unless --depth says otherwise.
TEST(RenderOptions, EachOptionSetsItsSetting) {
  struct Row {
    Args args;
    // A predicate rather than an expected struct, so a row states just the fields its option
    // touches.
    std::function<bool(const RenderOptions&)> holds;
  };
  // Keyframes stay in the order given, frame 5 before frame 1; sorting is left to the making of
  // the track. A frame rate becomes an exact fraction in lowest terms: 29.97 is 2997/100, and 12.5
  // is 125/10, reduced to 25/2. 1000.000 is the highest rate tried that passes, since 1000.5 is
  // refused below. For --amount both ends of the valid range, 0 and 250, are accepted.
  const Row rows[] = {
      {{"--in", "pic.pam"}, [](const RenderOptions& o) { return o.in == "pic.pam" && o.depth == 0; }},
      {{"--in=pic.pam"}, [](const RenderOptions& o) { return o.in == "pic.pam"; }},
      {{"--pattern", "ramp"},
       [](const RenderOptions& o) { return o.pattern == skarveltool::Pattern::kRamp && o.depth == 16; }},
      {{"--pattern", "ramp", "--depth", "8"}, [](const RenderOptions& o) { return o.depth == 8; }},
      {{"--size", "640x360"}, [](const RenderOptions& o) { return o.width == 640 && o.height == 360; }},
      {{"--point-a", "12.5,-3"},
       [](const RenderOptions& o) { return o.pointA.size() == 1 && o.pointA[0].x == 12.5 && o.pointA[0].y == -3.0; }},
      {{"--point-b", "1,2@5", "--point-b", "3,4@1"},
       [](const RenderOptions& o) { return o.pointB.size() == 2 && o.pointB[0].frame == 5 && o.pointB[1].x == 3.0; }},
      {{"--amount", "100"}, [](const RenderOptions& o) { return o.amount.size() == 1 && o.amount[0].value == 100.0; }},
      {{"--amount", "0"}, [](const RenderOptions& o) { return o.amount[0].value == 0.0; }},
      {{"--amount", "250"}, [](const RenderOptions& o) { return o.amount[0].value == 250.0; }},
      {{"--amount", "12.5@3"},
       [](const RenderOptions& o) { return o.amount[0].value == 12.5 && o.amount[0].frame == 3; }},
      {{"--quality", "draft"}, [](const RenderOptions& o) { return !o.highQuality; }},
      {{"--alpha", "channels"}, [](const RenderOptions& o) { return o.channelAverage; }},
      {{"--alpha", "weighted"}, [](const RenderOptions& o) { return !o.channelAverage; }},
      {{"--depth", "16"}, [](const RenderOptions& o) { return o.depth == 16; }},
      {{"--downsample", "2"}, [](const RenderOptions& o) { return o.downsampleX == 2 && o.downsampleY == 2; }},
      {{"--downsample", "4,1"}, [](const RenderOptions& o) { return o.downsampleX == 4 && o.downsampleY == 1; }},
      {{"--par", "2/1"}, [](const RenderOptions& o) { return o.pixelAspect.num == 2 && o.pixelAspect.den == 1; }},
      {{"--par", "10/11"}, [](const RenderOptions& o) { return o.pixelAspect.num == 10 && o.pixelAspect.den == 11; }},
      {{"--par", "3"}, [](const RenderOptions& o) { return o.pixelAspect.num == 3 && o.pixelAspect.den == 1; }},
      {{"--extent", "1,2,30,40"},
       [](const RenderOptions& o) {
         // The numbers are edges, not a corner and a size: right is 30, not 1 + 30.
         return o.hasExtent && o.extent.left == 1 && o.extent.top == 2 && o.extent.right == 30 && o.extent.bottom == 40;
       }},
      {{"--threads", "3"}, [](const RenderOptions& o) { return o.threads == 3; }},
      {{"--module", "x/Skarvel.so"}, [](const RenderOptions& o) { return o.module == "x/Skarvel.so"; }},
      {{"--frames", "5"}, [](const RenderOptions& o) { return o.sequence && o.firstFrame == 5 && o.lastFrame == 5; }},
      {{"--fps", "25"}, [](const RenderOptions& o) { return o.fps.num == 25 && o.fps.den == 1; }},
      {{"--fps", "29.97"}, [](const RenderOptions& o) { return o.fps.num == 2997 && o.fps.den == 100; }},
      {{"--fps", "12.5"}, [](const RenderOptions& o) { return o.fps.num == 25 && o.fps.den == 2; }},
      {{"--fps", "1000.000"}, [](const RenderOptions& o) { return o.fps.num == 1000 && o.fps.den == 1; }},
      {{"--stats"}, [](const RenderOptions& o) { return o.stats; }},
      {{"--png-compression", "0"}, [](const RenderOptions& o) { return o.pngCompression == 0; }},
      {{"--png-compression", "9"}, [](const RenderOptions& o) { return o.pngCompression == 9; }},
      {{"--help"}, [](const RenderOptions& o) { return o.help; }},
  };
  for (const Row& row : rows) {
    // The predicates can't be printed, so the joined arguments are what tells a failing row apart.
    std::string joined;
    for (const std::string& a : row.args) {
      joined += a + " ";
    }
    SCOPED_TRACE(joined);
    // A refusal throws out of the test here, and the rows after it are not tried.
    EXPECT_TRUE(row.holds(ParseRenderOptions(WithOut(row.args))));
  }
  // Kept out of the table because WithOut's o.png would be refused for more than one frame. Both
  // ends of the range belong to it: 0-47 is 48 frames, just as a lone 5 is first and last at once.
  const RenderOptions seq = ParseRenderOptions({"--frames", "0-47", "--out", "f_%04d.pam"});
  EXPECT_TRUE(seq.sequence);
  EXPECT_EQ(seq.firstFrame, 0);
  EXPECT_EQ(seq.lastFrame, 47);
  EXPECT_TRUE(ParseRenderOptions({"--help"}).help);  // help needs no --out
}

// Every refusal is a usage error that starts with the option and quotes what was given.
TEST(RenderOptions, EachBadValueIsRefusedNamingTheOption) {
  struct Row {
    Args args;
    // Only the start of the message, so a row may stop before wording it doesn't care about.
    const char* message;
  };
  // A near miss gets a suggestion, and --point, which fits two options, gets both. Values may
  // start with a dash, so -0.1 reaches the range check and isn't taken for an option. 0x10 is a
  // width of 0 and a height of 10, not a hexadecimal number. 20000x20000 is refused for its 400
  // million pixels, while 40000x10 fails on its width. A second value for an animatable option is
  // allowed only if all are keyframes at different frames.
  const Row rows[] = {
      {{"--bogus"}, "unknown option '--bogus' (--help lists the options)"},
      {{"-x"}, "unknown option '-x' (--help lists the options)"},
      {{"--amuont", "5"}, "unknown option '--amuont' (did you mean --amount?)"},
      {{"--ammount=5"}, "unknown option '--ammount' (did you mean --amount?)"},
      {{"-amount", "5"}, "unknown option '-amount' (did you mean --amount?)"},
      {{"--frame", "1-3"}, "unknown option '--frame' (did you mean --frames?)"},
      {{"--point", "1,2"}, "unknown option '--point' (did you mean --point-a or --point-b?)"},
      {{"--png"}, "unknown option '--png' (did you mean --png-compression?)"},
      {{"stray"}, "unexpected argument 'stray' (values follow their options, as in --name VALUE)"},
      {{"in.png"}, "unexpected argument 'in.png'"},
      {{"--stats=yes"}, "--stats takes no value"},
      {{"--point-a", "1,x"}, "--point-a: '1,x' is not a point"},
      {{"--point-a", "1"}, "--point-a: '1' is not a point"},
      {{"--point-a", "1,2,3"}, "--point-a: '1,2,3' is not a point"},
      {{"--point-b", "nan,1"}, "--point-b: 'nan,1' is not a point"},
      {{"--point-b", "1e3,1"}, "--point-b: '1e3,1' is not a point"},
      {{"--point-b", "40000,1"}, "--point-b: '40000,1' lies beyond"},
      {{"--point-a", "1,2@x"}, "--point-a: '1,2@x' is not a frame number"},
      {{"--point-a", "1,2@-1"}, "--point-a: '1,2@-1' is out of range"},
      {{"--amount", "300"}, "--amount: '300' is outside the slider's valid range (0 to 250)"},
      {{"--amount", "-0.1"}, "--amount: '-0.1' is outside the slider's valid range"},
      {{"--amount", "250.01"}, "--amount: '250.01' is outside"},
      {{"--amount", "ten"}, "--amount: 'ten' is not a number"},
      {{"--amount", "1", "--amount", "2"}, "--amount: '2' is a second constant value"},
      {{"--amount", "1@0", "--amount", "2"}, "--amount: '2' is a constant among keyframes"},
      {{"--amount", "1", "--amount", "2@3"}, "--amount: '2@3' is a keyframe after a constant value"},
      {{"--amount", "1@3", "--amount", "2@3"}, "--amount: '2@3' repeats the keyframe at frame 3"},
      {{"--par", "0/1"}, "--par: '0/1' is not a positive ratio"},
      {{"--par", "1/0"}, "--par: '1/0' is not a positive ratio"},
      {{"--par", "-2/1"}, "--par: '-2/1' is not a positive ratio"},
      {{"--par", "1.5"}, "--par: '1.5' is not a positive ratio"},
      {{"--par", "1/2/3"}, "--par: '1/2/3' is not a positive ratio"},
      {{"--downsample", "0"}, "--downsample: '0' is out of range"},
      {{"--downsample", "-2"}, "--downsample: '-2' is out of range"},
      {{"--downsample", "2,0"}, "--downsample: '2,0' is out of range"},
      {{"--downsample", "1.5"}, "--downsample: '1.5' is not a positive factor"},
      {{"--downsample", "1,2,3"}, "--downsample: '1,2,3' is not a factor"},
      {{"--frames", "10-2"}, "--frames: '10-2' runs backwards"},
      {{"--frames", "a-b"}, "--frames: 'a-b' is not a frame number"},
      {{"--frames", "-3"}, "--frames: '-3' is not a frame number"},
      {{"--fps", "0"}, "--fps: '0' is not a frame rate"},
      {{"--fps", "24.0001"}, "--fps: '24.0001' is not a frame rate"},
      {{"--fps", "-24"}, "--fps: '-24' is not a frame rate"},
      {{"--fps", "1000.5"}, "--fps: '1000.5' is not a frame rate"},
      // Digits that would overflow if they were used before being checked.
      {{"--fps", "29.9999999999999999999999"}, "--fps: '29.9999999999999999999999' is not a frame rate"},
      {{"--fps", "9223372036854775807.5"}, "--fps: '9223372036854775807.5' is not a frame rate"},
      // What was given is quoted with its control bytes and broken UTF-8 escaped.
      {{"--amount", "1\x1b[2J"}, "--amount: '1\\x1B[2J' is not a number"},
      {{"--quality", "h\xc3\xa9\xc3"}, "--quality: 'h\xc3\xa9\\xC3' is not a quality"},
      {{"--\x07"}, "unknown option '--\\x07'"},
      {{"--size", "10"}, "--size: '10' is not a size"},
      {{"--size", "0x10"}, "--size: '0x10' is out of range"},
      {{"--size", "40000x10"}, "--size: '40000x10' is out of range"},
      {{"--size", "20000x20000"}, "--size: '20000x20000' has more than"},
      {{"--pattern", "stripes"}, "--pattern: 'stripes' is not a pattern"},
      {{"--quality", "best"}, "--quality: 'best' is not a quality"},
      {{"--alpha", "premultiplied"}, "--alpha: 'premultiplied' is not a way to average"},
      {{"--depth", "32"}, "--depth: '32' is not a depth"},
      {{"--extent", "0,0,10"}, "--extent: '0,0,10' is not an extent"},
      {{"--extent", "5,0,5,10"}, "--extent: '5,0,5,10' is empty"},
      {{"--threads", "0"}, "--threads: '0' is out of range"},
      {{"--png-compression", "10"}, "--png-compression: '10' is out of range"},
      {{"--png-compression", "-1"}, "--png-compression: '-1' is out of range"},
      {{"--png-compression", "fast"}, "--png-compression: 'fast' is not a compression level"},
      {{"--in", "a.png", "--size", "10x10"}, "--size makes a picture only without --in"},
      {{"--in", "a.png", "--pattern", "ramp"}, "--pattern makes a picture only without --in"},
      {{"--quality", "draft", "--quality", "high"}, "--quality given twice"},
      {{"--amount"}, "--amount needs a value"},
  };
  for (const Row& row : rows) {
    std::string joined;
    for (const std::string& a : row.args) {
      joined += a + " ";
    }
    SCOPED_TRACE(joined);
    // --out comes first so that an option left without its value stays at the end.
    Args args = {"--out", "o.png"};
    // The row's own arguments end the list, so in the last row --amount has nothing after it to
    // take as its value.
    args.insert(args.end(), row.args.begin(), row.args.end());
    try {
      // The result is dropped, as a return at all is the failure. ToolError is the one type
      // caught, so another exception would end the test.
      ParseRenderOptions(args);
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& e) {
      // The code is checked as well as the text, since a script calling the tool sees the code and
      // not the wording.
      EXPECT_EQ(e.code(), skarveltool::kExitUsage);
      // Searching backwards from position 0 can match only at the start, so this is a test for a
      // prefix: 0 when the message begins with the row's text, npos otherwise.
      EXPECT_EQ(std::string(e.what()).rfind(row.message, 0), 0u) << e.what();
    }
  }
}

// The name is checked against the whole command line, not alone: a range needs a frame field so
// that its frames don't overwrite one file, and a frame field needs --frames.
TEST(RenderOptions, TheOutputNameMustSuitTheRender) {
  struct Row {
    // Given to the parser as they stand, without WithOut, because --out itself is on trial and the
    // first row leaves it out.
    Args args;
    const char* message;
  };
  // Keyframes alone don't make a sequence: 5@3 with o_%d.png is still refused for want of
  // --frames. A field such as %4d is refused because it would put spaces into the file names,
  // where %04d puts zeros. The last row shows that the name is quoted with its control bytes
  // escaped here too.
  const Row rows[] = {
      {{}, "--out FILE is needed"},
      {{"--out", "o.jpg"}, "--out: 'o.jpg' is neither .png nor .pam"},
      {{"--out", "o"}, "--out: 'o' is neither .png nor .pam"},
      {{"--out", "o.png", "--frames", "0-1"}, "--out: 'o.png' needs a frame field"},
      {{"--out", "o_%s.png"}, "--out: 'o_%s.png' has a '%' that is not a frame field"},
      // A frame field says a sequence is meant: without --frames only one file would come of it.
      {{"--out", "o_%04d.png"}, "--out: 'o_%04d.png' has a frame field, and no --frames A-B says which frames"},
      {{"--out", "o_%d.png", "--amount", "5@3"}, "--out: 'o_%d.png' has a frame field, and no --frames"},
      {{"--out", "o_%4d.png", "--frames", "0-9"}, "--out: 'o_%4d.png' has a field padded with spaces"},
      {{"--out", "\x1b]0;title\x07%s.png"}, "--out: '\\x1B]0;title\\x07%s.png' has a '%' that is not a frame field"},
  };
  for (const Row& row : rows) {
    // The message stands in for a row name, as no arguments are joined here.
    SCOPED_TRACE(row.message);
    try {
      ParseRenderOptions(row.args);
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(row.message, 0), 0u) << e.what();
    }
  }
  // The ending is matched without regard to case.
  EXPECT_NO_THROW(ParseRenderOptions({"--out", "O.PAM"}));
  // One frame may go to a name with a field, though it doesn't need one: --frames 5 with o.png
  // passes above.
  EXPECT_NO_THROW(ParseRenderOptions({"--out", "one_%d.png", "--frames", "3"}));
}

// Keyframes become the host's tracks at fps.den time units a frame: linear between keys, held beyond them.
TEST(RenderOptions, KeyframesInterpolateLinearlyAndHoldBeyondTheEnds) {
  // At 24 the denominator is 1, so frames and time units are the same number and a mix-up would go
  // unseen. At 29.97 it is 100, and frame 9 lies at time 900.
  for (const char* fps : {"24", "29.97"}) {
    SCOPED_TRACE(fps);
    // The amount's keys are given as frames 20, 4 and 14, so the values below come out right only
    // if the track is put in order of time.
    const RenderOptions o =
        ParseRenderOptions({"--out", "f_%d.pam", "--frames", "0-30", "--fps", fps, "--amount", "40@20", "--amount",
                            "0@4", "--amount", "100@14", "--point-b", "750,250@10", "--point-b", "700,300@20"});
    // The rate is passed along because the keys hold frames while a track is read by time; both
    // sides must use the same scale.
    const effecthost::Track amount = skarveltool::TrackOf(o.amount, o.fps);
    // A point becomes two tracks, x and y, with the same key times, and each is interpolated by
    // itself.
    const effecthost::PointValue b = skarveltool::PointOf(o.pointB, o.fps);
    // Must agree with the scale TrackOf and PointOf give the keys, or every lookup would fall at
    // the wrong place on the track.
    const auto at = [&](long frame) { return static_cast<A_long>(frame * o.fps.den); };
    // The values expected at a frame, chosen before the first key, on keys, between them and after
    // the last.
    struct Row {
      long frame;
      double amount, bx, by;
    };
    // Amount: 0 up to frame 4, +10 a frame to 100 at 14, -10 a frame to 40 at 20, then held.
    // Point B: held at (750, 250) up to frame 10, then -5, +5 a frame to (700, 300) at 20.
    const Row rows[] = {{0, 0, 750, 250},    {4, 0, 750, 250},   {9, 50, 750, 250},  {10, 60, 750, 250},
                        {14, 100, 730, 270}, {17, 70, 715, 285}, {20, 40, 700, 300}, {30, 40, 700, 300}};
    for (const Row& row : rows) {
      // Interpolated values come from floating-point division, so they are compared within a small
      // tolerance. The frame is in the message because the trace names only the rate.
      EXPECT_NEAR(amount.At(at(row.frame)), row.amount, 1e-9) << "frame " << row.frame;
      EXPECT_NEAR(b.x.At(at(row.frame)), row.bx, 1e-9) << "frame " << row.frame;
      EXPECT_NEAR(b.y.At(at(row.frame)), row.by, 1e-9) << "frame " << row.frame;
    }
  }
}

// Each command has its own set of options: --amount belongs to render and is unknown to compare.
// The refusals follow the same wording and the same suggestions as for render.
TEST(OtherOptions, CompareAndInfoTakeTheirOwn) {
  // The option stands between the two files on purpose: 3 must be taken as its value and not
  // counted as a file, and the files keep their order.
  const auto compare = ParseCompareOptions({"a.png", "--tolerance", "3", "b.pam"});
  EXPECT_EQ(compare.first, "a.png");
  EXPECT_EQ(compare.second, "b.pam");
  EXPECT_EQ(compare.tolerance, 3);
  EXPECT_EQ(ParseInfoOptions({"--module", "m.so"}).module, "m.so");
  struct Row {
    // The two parsers return different types, so each row wraps its call in a function that drops
    // the result.
    std::function<void()> parse;
    const char* message;
  };
  // The count of files is checked both below and above two, and the message says how many came. A
  // tolerance of -1 is read as a value and then refused by its range.
  const Row rows[] = {
      {[] { ParseCompareOptions({"a.png"}); }, "compare needs two image files, given 1"},
      {[] {
         ParseCompareOptions({"a", "b", "c"});
       },
       "compare needs two image files, given 3"},
      {[] {
         ParseCompareOptions({"a", "b", "--tolerance", "-1"});
       },
       "--tolerance: '-1' is out of range"},
      {[] {
         ParseCompareOptions({"a", "b", "--amount", "1"});
       },
       "unknown option '--amount'"},
      {[] { ParseInfoOptions({"extra"}); }, "unexpected argument 'extra'"},
      {[] {
         ParseInfoOptions({"--modul", "m.so"});
       },
       "unknown option '--modul' (did you mean --module?)"},
      {[] {
         ParseCompareOptions({"a", "b", "--tolerence", "1"});
       },
       "unknown option '--tolerence' (did you mean --tolerance?)"},
      {[] { ParseInfoOptions({"--module"}); }, "--module needs a value"},
  };
  for (const Row& row : rows) {
    try {
      row.parse();
      // There is no trace in this loop, so the failure itself has to carry the row's message.
      ADD_FAILURE() << row.message << ": accepted";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(row.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
