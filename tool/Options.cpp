/*
 * Turns a command's argument words into a filled options struct, or throws a usage error. Each
 * command's parser hands its rule table to Scan, which settles names, missing values and repeats,
 * then converts the resulting pairs in the order given. Checks that involve several options wait
 * until that loop is over, since options may come in any order. A request for help skips those
 * later checks, but a malformed value anywhere still throws first.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "Escaped.h"
#include "FrameNames.h"
#include "Image.h"
#include "ImageIO.h"
#include "Suggestion.h"
#include "ToolError.h"

namespace skarveltool {

namespace {

// Points beyond this do not fit the host's 16.16 point values.
constexpr double kMaxCoordinate = 32767.0;
// ParseSlider's message spells out 0 to 250, so a changed bound needs that text changed too.
constexpr double kSliderMin = 0.0;
constexpr double kSliderMax = 250.0;
constexpr int kMaxThreads = 1024;

// What Scan needs to know of an option: without takesValue, "--name=x" is an error; without
// repeatable, a second use is.
struct OptionRule {
  const char* name;
  bool takesValue;
  bool repeatable;
};

// One option as Scan found it, under its long name with the dashes. The value is empty for a flag,
// but also for "--name=", so parsers that need text check for it themselves.
struct Given {
  std::string name;
  std::string value;
};

// Builds the error and leaves the throw to the caller. Only the value is escaped: the option name
// has already matched a rule, while the value is whatever was typed.
ToolError Bad(const std::string& option, const std::string& value, const std::string& why) {
  return UsageError(option + ": '" + Escaped(value) + "' " + why);
}

std::vector<std::string> NamesOf(const std::vector<OptionRule>& rules) {
  std::vector<std::string> names;
  for (const OptionRule& rule : rules) {
    names.push_back(rule.name);
  }
  return names;
}

// Here the name is the user's own text, so it is escaped, unlike the option in Bad.
ToolError UnknownOption(const std::string& name, const std::vector<OptionRule>& rules) {
  const std::string hint = DidYouMean(name, NamesOf(rules));
  return UsageError("unknown option '" + Escaped(name) + "'" + (hint.empty() ? " (--help lists the options)" : hint));
}

// Splits "--name value" and "--name=value"; words that do not start with "-" are positional, where the command
// takes them.
std::vector<Given> Scan(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
                        std::vector<std::string>* positional) {
  std::vector<Given> given;
  // Holds only the non-repeatable names met so far.
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Rewritten to the long name so parsers test for one spelling. It skips the repeat check, so
    // "-h -h" passes where "--help --help" is refused.
    if (arg == "-h") {
      given.push_back({"--help", ""});
      continue;
    }
    // An empty word counts as positional as well, which also keeps arg[0] from being read on an
    // empty string.
    if (arg.empty() || arg[0] != '-') {
      if (positional == nullptr) {
        throw UsageError("unexpected argument '" + Escaped(arg) +
                         "' (values follow their options, as in --name VALUE)");
      }
      positional->push_back(arg);
      continue;
    }
    // Refuses "-", "--" and single-dash words such as "-x" before any rule is looked up.
    if (arg.size() < 3 || arg[1] != '-') {
      throw UnknownOption(arg, rules);
    }
    // The first '=' splits, so a value may hold more of them: "--out=a=b.png" gives the value
    // "a=b.png". Without one, equals is npos and substr takes the whole word.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return name == s.name; });
    if (rule == rules.end()) {
      throw UnknownOption(name, rules);
    }
    std::string value;
    if (!rule->takesValue) {
      if (equals != std::string::npos) {
        throw UsageError(name + " takes no value");
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it starts with, which is what lets "--point-a -5,10" work.
      // Advancing i keeps the loop from reading it again as an option.
      value = args[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
    // The order of the test matters: a repeatable option stops at the first half and is never
    // entered in seen.
    if (!rule->repeatable && !seen.insert(name).second) {
      throw UsageError(name + " given twice");
    }
    given.push_back({name, value});
  }
  return given;
}

// The whole text must be a plain decimal. The fixed format stops at the 'e' of "1e3", so the end
// test refuses it, and from_chars takes no leading '+' or space. It does read "inf" and "nan",
// hence the isfinite test.
bool ParseDouble(const std::string& text, double* value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto result = std::from_chars(begin, end, *value, std::chars_format::fixed);
  return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

// Base 10 with an optional minus, and nothing may follow the digits. A number too large for
// int64_t returns false. So does "12x", but value has been set to 12 by then, so callers must go
// by the result.
bool ParseInteger(const std::string& text, int64_t* value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto result = std::from_chars(begin, end, *value);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Splits at every separator; an empty part stays (and then fails to parse).
std::vector<std::string> Split(const std::string& text, char separator) {
  // There is at least one part, even for empty text, so callers may read parts[0] without a check.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    // At the last part at is npos, and the oversized count makes substr run to the end of the
    // text.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) {
      return parts;
    }
    start = at + 1;
  }
}

// Parses text but quotes whole in errors, so a bad height in "640x0" is reported with the full
// size. Both bounds are inclusive, and callers rely on them when they narrow the result to a
// smaller type.
int64_t IntegerIn(const std::string& option, const std::string& whole, const std::string& text, int64_t low,
                  int64_t high, const std::string& what) {
  int64_t value = 0;
  if (!ParseInteger(text, &value)) {
    throw Bad(option, whole, "is not " + what);
  }
  if (value < low || value > high) {
    throw Bad(option, whole,
              "is out of range (" + what + " from " + std::to_string(low) + " to " + std::to_string(high) + ")");
  }
  return value;
}

// Frame numbers start at 0, so a negative one is out of range.
long FrameOf(const std::string& option, const std::string& whole, const std::string& text) {
  return static_cast<long>(IntegerIn(option, whole, text, 0, kMaxFrame, "a frame number"));
}

// "VALUE" or "VALUE@FRAME"; keyed tells which.
std::string SplitKey(const std::string& option, const std::string& text, long* frame, bool* keyed) {
  // "10@5" gives the value "10" at frame 5. "10@" throws, because the empty frame text does not
  // parse. Without '@' the frame is 0 and the whole text is the value.
  const size_t at = text.rfind('@');
  *keyed = at != std::string::npos;
  *frame = *keyed ? FrameOf(option, text, text.substr(at + 1)) : 0;
  return text.substr(0, at);
}

// One constant, or keyframes each at its own frame; not both.
template <class Key>
void AddKey(const std::string& option, const std::string& text, bool keyed, Key key, std::vector<Key>* keys,
            bool* anyKeyed) {
  // anyKeyed describes the keys already in the list, so it is read only when the list is not
  // empty.
  if (!keys->empty() && !keyed) {
    throw Bad(option, text,
              *anyKeyed ? "is a constant among keyframes (give each as VALUE@FRAME)"
                        : "is a second constant value (give keyframes as VALUE@FRAME)");
  }
  if (!keys->empty() && !*anyKeyed) {
    throw Bad(option, text, "is a keyframe after a constant value (give each as VALUE@FRAME)");
  }
  // Any key in the list is a keyframe by now, since the two checks above turned away every mix
  // with a constant. The frame 0 that a constant carries therefore cannot clash with a real
  // keyframe at 0.
  for (const Key& k : *keys) {
    if (k.frame == key.frame) {
      throw Bad(option, text, "repeats the keyframe at frame " + std::to_string(key.frame));
    }
  }
  *anyKeyed = keyed;
  // Keys stay in the order of the command line; nothing here sorts them by frame.
  keys->push_back(key);
}

void ParsePoint(const std::string& option, const std::string& text, std::vector<PointKey>* keys, bool* anyKeyed) {
  PointKey key;
  bool keyed = false;
  const std::string point = SplitKey(option, text, &key.frame, &keyed);
  const std::vector<std::string> parts = Split(point, ',');
  // The count is tested first, so parts[1] is read only when it exists.
  if (parts.size() != 2 || !ParseDouble(parts[0], &key.x) || !ParseDouble(parts[1], &key.y)) {
    throw Bad(option, text, "is not a point X,Y (layer pixels, optionally @FRAME)");
  }
  // Tested on the magnitude, so the limit is the same on both sides of zero and 32767 itself
  // passes.
  if (std::fabs(key.x) > kMaxCoordinate || std::fabs(key.y) > kMaxCoordinate) {
    throw Bad(option, text, "lies beyond what a host point holds (-32767 to 32767)");
  }
  AddKey(option, text, keyed, key, keys, anyKeyed);
}

void ParseSlider(const std::string& option, const std::string& text, std::vector<SliderKey>* keys, bool* anyKeyed) {
  SliderKey key;
  bool keyed = false;
  const std::string value = SplitKey(option, text, &key.frame, &keyed);
  if (!ParseDouble(value, &key.value)) {
    throw Bad(option, text, "is not a number (optionally @FRAME)");
  }
  // Both ends of the range are valid values.
  if (key.value < kSliderMin || key.value > kSliderMax) {
    throw Bad(option, text, "is outside the slider's valid range (0 to 250)");
  }
  AddKey(option, text, keyed, key, keys, anyKeyed);
}

// A lone number is a ratio over 1, so "2" becomes 2/1. The ratio is not reduced: "4/2" stays 4/2.
// Both halves must fit A_long, although they are parsed as 64-bit integers.
Rational ParseRatio(const std::string& option, const std::string& text) {
  const std::vector<std::string> parts = Split(text, '/');
  int64_t num = 0;
  int64_t den = 1;
  const bool parsed = (parts.size() == 1 || parts.size() == 2) && ParseInteger(parts[0], &num) &&
                      (parts.size() == 1 || ParseInteger(parts[1], &den));
  if (!parsed || num <= 0 || den <= 0 || num > std::numeric_limits<A_long>::max() ||
      den > std::numeric_limits<A_long>::max()) {
    throw Bad(option, text, "is not a positive ratio NUM/DEN");
  }
  return Rational{num, den};
}

// Frames per second: a whole or decimal number with up to three decimals, kept exact as a ratio.
Rational ParseFps(const std::string& option, const std::string& text) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  int64_t w = 0;
  int64_t f = 0;
  // "25." and ".5" are both refused: a dot needs digits on each side. The digit searches catch
  // "-0", which would parse as zero and pass the sign tests.
  const bool parsed = ParseInteger(whole, &w) && w >= 0 && fraction.size() <= 3 &&
                      (fraction.empty() ? dot == std::string::npos : ParseInteger(fraction, &f) && f >= 0) &&
                      fraction.find_first_not_of("0123456789") == std::string::npos &&
                      whole.find_first_not_of("0123456789") == std::string::npos;
  // The digits are checked before any arithmetic, so a long one cannot overflow it.
  int64_t den = 1;
  // The denominator comes from the number of digits, not from f, so leading zeros keep their
  // weight: "1.05" has f = 5 and den = 100, giving 105/100 and then 21/20.
  for (size_t i = 0; parsed && i < fraction.size(); ++i) {
    den *= 10;
  }
  // Bounding w first keeps the product small. Whatever failed above becomes 0 here and shares the
  // one error below with a rate of zero.
  const int64_t num = parsed && w <= 1000 ? w * den + f : 0;
  // Compared in units of 1/den, so 1000 passes and 1000.5 (10005 against 10000) does not.
  if (num <= 0 || num > 1000 * den) {
    throw Bad(option, text, "is not a frame rate (a positive number up to 1000, at most three decimals)");
  }
  // Euclid's algorithm leaves the greatest common divisor in a, at least 1 because num is
  // positive. "23.976" starts as 23976/1000, finds 8 and returns 2997/125.
  int64_t a = num;
  int64_t b = den;
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return Rational{num / a, den / a};
}

// Columns are name, takes a value, may repeat. Only the options that accept keyframes repeat. A
// new row also needs a branch in ParseRenderOptions, or the option is accepted and has no effect.
std::vector<OptionRule> RenderRules() {
  return {{"--help", false, false},   {"--in", true, false},         {"--out", true, false},
          {"--pattern", true, false}, {"--size", true, false},       {"--point-a", true, true},
          {"--point-b", true, true},  {"--amount", true, true},      {"--quality", true, false},
          {"--alpha", true, false},   {"--depth", true, false},      {"--downsample", true, false},
          {"--par", true, false},
          {"--extent", true, false},  {"--threads", true, false},    {"--module", true, false},
          {"--frames", true, false},  {"--fps", true, false},        {"--stats", false, false},
          {"--png-compression", true, false}};
}

// The compare and info parsers treat whatever is not --help as their one other option, so a row
// added to either table needs a branch of its own there.
std::vector<OptionRule> CompareRules() { return {{"--help", false, false}, {"--tolerance", true, false}}; }
std::vector<OptionRule> InfoRules() { return {{"--help", false, false}, {"--module", true, false}}; }

}  // namespace

// Any command other than render and compare gets the names of info.
std::vector<std::string> OptionNames(const std::string& command) {
  return NamesOf(command == "render" ? RenderRules() : command == "compare" ? CompareRules() : InfoRules());
}

RenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
  RenderOptions o;
  // With no list for positional words, a stray word on a render command line is an error.
  const std::vector<Given> given = Scan(args, RenderRules(), nullptr);
  // One flag per animated option, kept across the loop so that AddKey can compare each use with
  // the earlier ones.
  bool keyedA = false, keyedB = false, keyedAmount = false;
  // The options struct cannot tell a default from a value that was typed, so these record it for
  // the check against --in.
  bool patternGiven = false, sizeGiven = false;
  for (const Given& g : given) {
    const std::string& n = g.name;
    const std::string& v = g.value;
    if (n == "--help") {
      o.help = true;
    } else if (n == "--in") {
      o.in = v;
      if (v.empty()) {
        throw UsageError("--in needs a file name");
      }
    } else if (n == "--out") {
      // An empty name is not refused here; the check after the loop covers it together with a
      // missing --out.
      o.out = v;
    } else if (n == "--module") {
      o.module = v;
      if (v.empty()) {
        throw UsageError("--module needs a file name");
      }
    } else if (n == "--pattern") {
      if (!PatternFromName(v, &o.pattern)) {
        throw Bad(n, v, "is not a pattern (grid or ramp)");
      }
      patternGiven = true;
    } else if (n == "--size") {
      const std::vector<std::string> parts = Split(v, 'x');
      if (parts.size() != 2) {
        throw Bad(n, v, "is not a size WxH");
      }
      o.width = static_cast<int32_t>(IntegerIn(n, v, parts[0], 1, kMaxImageSide, "a width"));
      o.height = static_cast<int32_t>(IntegerIn(n, v, parts[1], 1, kMaxImageSide, "a height"));
      // Widened to 64 bits before multiplying, so the product of two large sides does not overflow
      // int32_t.
      if (int64_t{o.width} * o.height > kMaxImagePixels) {
        throw Bad(n, v, "has more than " + std::to_string(kMaxImagePixels) + " pixels");
      }
      sizeGiven = true;
    } else if (n == "--point-a") {
      ParsePoint(n, v, &o.pointA, &keyedA);
    } else if (n == "--point-b") {
      ParsePoint(n, v, &o.pointB, &keyedB);
    } else if (n == "--amount") {
      ParseSlider(n, v, &o.amount, &keyedAmount);
    } else if (n == "--quality") {
      if (v != "draft" && v != "high") {
        throw Bad(n, v, "is not a quality (draft or high)");
      }
      o.highQuality = v == "high";
    } else if (n == "--alpha") {
      if (v != "weighted" && v != "channels") {
        throw Bad(n, v, "is not a way to average (weighted or channels)");
      }
      o.channelAverage = v == "channels";
    } else if (n == "--depth") {
      if (v != "8" && v != "16") {
        throw Bad(n, v, "is not a depth (8 or 16)");
      }
      o.depth = v == "8" ? 8 : 16;
    } else if (n == "--downsample") {
      // One factor serves both axes: "2" means 2,2.
      const std::vector<std::string> parts = Split(v, ',');
      if (parts.size() != 1 && parts.size() != 2) {
        throw Bad(n, v, "is not a factor N or NX,NY");
      }
      o.downsampleX = static_cast<int32_t>(IntegerIn(n, v, parts[0], 1, kMaxImageSide, "a positive factor"));
      o.downsampleY = parts.size() == 1
                          ? o.downsampleX
                          : static_cast<int32_t>(IntegerIn(n, v, parts[1], 1, kMaxImageSide, "a positive factor"));
    } else if (n == "--par") {
      o.pixelAspect = ParseRatio(n, v);
    } else if (n == "--extent") {
      const std::vector<std::string> parts = Split(v, ',');
      if (parts.size() != 4) {
        throw Bad(n, v, "is not an extent L,T,R,B");
      }
      A_long edges[4];
      for (size_t i = 0; i < 4; ++i) {
        edges[i] = static_cast<A_long>(IntegerIn(n, v, parts[i], 0, kMaxImageSide, "a world pixel"));
      }
      o.extent = PF_LRect{edges[0], edges[1], edges[2], edges[3]};
      if (o.extent.right <= o.extent.left || o.extent.bottom <= o.extent.top) {
        throw Bad(n, v, "is empty (right must exceed left and bottom top)");
      }
      o.hasExtent = true;
    } else if (n == "--threads") {
      o.threads = static_cast<int>(IntegerIn(n, v, v, 1, kMaxThreads, "a thread count"));
    } else if (n == "--frames") {
      // '-' is the separator, so "-5" splits into an empty part and "5" and fails as a frame
      // number. A single number is a range of one frame.
      const std::vector<std::string> parts = Split(v, '-');
      if (parts.size() != 1 && parts.size() != 2) {
        throw Bad(n, v, "is not a frame range A-B");
      }
      o.firstFrame = FrameOf(n, v, parts[0]);
      o.lastFrame = parts.size() == 1 ? o.firstFrame : FrameOf(n, v, parts[1]);
      if (o.lastFrame < o.firstFrame) {
        throw Bad(n, v, "runs backwards");
      }
      // Set for a single frame too, which is what lets "--frames 7" fill a frame field in the
      // output name.
      o.sequence = true;
    } else if (n == "--fps") {
      o.fps = ParseFps(n, v);
    } else if (n == "--stats") {
      o.stats = true;
    } else if (n == "--png-compression") {
      o.pngCompression = static_cast<int>(IntegerIn(n, v, v, 0, 9, "a compression level"));
    }
  }
  if (o.help) {
    return o;
  }
  // When both were given, only --pattern is named.
  if (!o.in.empty() && (patternGiven || sizeGiven)) {
    throw UsageError(std::string(patternGiven ? "--pattern" : "--size") + " makes a picture only without --in");
  }
  // Depth 0 means --depth was not given. A generated picture gets its default here, 16 bits for
  // the ramp and 8 otherwise; with --in the 0 is left in place.
  if (o.depth == 0 && o.in.empty()) {
    o.depth = o.pattern == Pattern::kRamp ? 16 : 8;
  }
  if (o.out.empty()) {
    throw UsageError("--out FILE is needed (.png or .pam)");
  }
  // Parse itself throws for a malformed field, so only the match between field and frames is left
  // to check.
  const OutputName name = OutputName::Parse(o.out);
  // Without a field, every frame of the range would be written to the same name. A one-frame range
  // such as 3-3 may do without.
  if (o.lastFrame > o.firstFrame && !name.hasField()) {
    throw Bad("--out", o.out, "needs a frame field such as %04d to hold a sequence");
  }
  if (name.hasField() && !o.sequence) {
    throw Bad("--out", o.out, "has a frame field, and no --frames A-B says which frames");
  }
  // Tested while parsing, so an unusable output type is reported before anything is rendered.
  const ImageFormat format = FormatOfName(o.out);
  if (format == ImageFormat::kUnknown) {
    throw Bad("--out", o.out, "is neither .png nor .pam");
  }
  if (format == ImageFormat::kPng && !PngSupported()) {
    throw Bad("--out", o.out, "is a PNG, and this build has no PNG support (use .pam)");
  }
  return o;
}

CompareOptions ParseCompareOptions(const std::vector<std::string>& args) {
  CompareOptions o;
  std::vector<std::string> files;
  // Scan runs to its end before the loop starts, so files is complete by then and file names may
  // stand before, between or after the options.
  for (const Given& g : Scan(args, CompareRules(), &files)) {
    if (g.name == "--help") {
      o.help = true;
    } else {
      // The upper bound is the largest 16-bit value.
      o.tolerance = IntegerIn(g.name, g.value, g.value, 0, 65535, "a tolerance");
    }
  }
  if (o.help) {
    return o;
  }
  // Counted only after the help test, so "compare --help" needs no files.
  if (files.size() != 2) {
    throw UsageError("compare needs two image files, given " + std::to_string(files.size()));
  }
  o.first = files[0];
  o.second = files[1];
  return o;
}

InfoOptions ParseInfoOptions(const std::vector<std::string>& args) {
  InfoOptions o;
  for (const Given& g : Scan(args, InfoRules(), nullptr)) {
    if (g.name == "--help") {
      o.help = true;
    } else {
      o.module = g.value;
      // Refuses "--module=", which would otherwise look the same as leaving the option out.
      if (o.module.empty()) {
        throw UsageError("--module needs a file name");
      }
    }
  }
  return o;
}

}  // namespace skarveltool
