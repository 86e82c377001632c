// libFuzzer target for the command line: the first byte picks render, compare or info, the rest splits at zero
// bytes into the arguments. A refusal is a usage error of one printable line; accepted settings lie within what
// the tool documents, keyframes stay within their values, and a sequence's file names are what printf makes of
// the --out field.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "FrameNames.h"
#include "FuzzChecks.h"
#include "Image.h"
#include "ImageIO.h"
#include "Options.h"
#include "RenderSession.h"
#include "ToolError.h"

namespace {

using fuzzcheck::Require;
using skarveltool::kMaxFrame;

// Works for point and slider keys alike, since it reads nothing but their frame. Keys may come in
// any order, and an empty list passes.
template <class Key>
void CheckFrames(const std::vector<Key>& keys, const char* what) {
  std::set<long> frames;
  for (const Key& key : keys) {
    Require(key.frame >= 0 && key.frame <= kMaxFrame, std::string(what) + ": a keyframe beyond the frames allowed");
    // insert reports false in second when the frame is already in the set, so a repeated frame
    // fails here.
    Require(frames.insert(key.frame).second, std::string(what) + ": two keyframes at one frame");
  }
}

// Samples the track at both ends of the allowed frames and at the start, middle and end of the
// rendered range. The bounds are compared without tolerance, so interpolation that overshoots a
// key by a rounding error fails too.
void CheckTrack(const effecthost::Track& track, double low, double high, const skarveltool::RenderOptions& o,
                const char* what) {
  for (long frame : {0L, o.firstFrame, (o.firstFrame + o.lastFrame) / 2, o.lastFrame, kMaxFrame}) {
    // A frame's host time is the frame times the rate's denominator: at 30000/1001, frame 10 is at
    // 10010. The cast keeps the value because CheckRender has already required kMaxFrame times the
    // denominator to fit A_long.
    const double v = track.At(static_cast<A_long>(frame * o.fps.den));
    Require(v >= low && v <= high, std::string(what) + ": the value at frame " + std::to_string(frame) +
                                       " lies outside its keyframes' values");
  }
}

// The name's one field, %d or %0[width]d, given to snprintf as the only conversion: what the tool's own filling-in
// must equal. Only called once the name has passed the tool's parser, and checked again here.
std::string Printf(const std::string& name, long frame) {
  const size_t percent = name.find('%');
  Require(percent != std::string::npos && name.find('%', percent + 1) == std::string::npos,
          "an accepted sequence name without exactly one '%'");
  // For "out%04d.png" percent is 3 and d is 6, the first character after the '%' that is no digit.
  const size_t d = name.find_first_not_of("0123456789", percent + 1);
  Require(d != std::string::npos && name[d] == 'd', "an accepted field that is not %[0][width]d");
  Require(d == percent + 1 || name[percent + 1] == '0', "an accepted field that printf pads with spaces");
  // The frame is a long, so the conversion becomes "ld": "out%04d.png" turns into "out%04ld.png",
  // and frame 7 gives "out0007.png".
  const std::string format = name.substr(0, d) + "ld" + name.substr(d + 1);
  std::vector<char> out(name.size() + 32);
  const int n = std::snprintf(out.data(), out.size(), format.c_str(), frame);
  // snprintf returns the length it needed, so a field too wide for the buffer fails here instead
  // of being compared cut short.
  Require(n >= 0 && static_cast<size_t>(n) < out.size(), "snprintf of the field failed");
  return std::string(out.data(), static_cast<size_t>(n));
}

// The order matters: the frame range and rate are checked before the tracks are sampled, as
// CheckTrack multiplies the two into host times.
void CheckRender(const skarveltool::RenderOptions& o) {
  if (o.help) {
    return;
  }
  Require(!o.out.empty() && skarveltool::FormatOfName(o.out) != skarveltool::ImageFormat::kUnknown,
          "accepted an output that is neither .png nor .pam");
  // The product is taken in 64 bits, so two large sides cannot wrap round to a count below the
  // limit.
  Require(o.width >= 1 && o.height >= 1 && o.width <= skarveltool::kMaxImageSide &&
              o.height <= skarveltool::kMaxImageSide && int64_t{o.width} * o.height <= skarveltool::kMaxImagePixels,
          "a pattern size beyond the limits");
  Require(o.depth == 8 || o.depth == 16 || (o.depth == 0 && !o.in.empty()), "a depth that is not 8 or 16");
  Require(o.downsampleX >= 1 && o.downsampleY >= 1 && o.downsampleX <= skarveltool::kMaxImageSide &&
              o.downsampleY <= skarveltool::kMaxImageSide,
          "a downsample factor out of range");
  Require(o.threads >= 0 && o.threads <= 1024, "a thread count out of range");
  Require(o.pixelAspect.num >= 1 && o.pixelAspect.den >= 1 &&
              o.pixelAspect.num <= std::numeric_limits<A_long>::max() &&
              o.pixelAspect.den <= std::numeric_limits<A_long>::max(),
          "a pixel aspect ratio out of range");
  if (o.hasExtent) {
    // Right and bottom are exclusive: 0 to 1 is one pixel wide, 5 to 5 is empty and fails, and
    // right may equal the largest side while left may not.
    Require(o.extent.left >= 0 && o.extent.top >= 0 && o.extent.left < o.extent.right &&
                o.extent.top < o.extent.bottom && o.extent.right <= skarveltool::kMaxImageSide &&
                o.extent.bottom <= skarveltool::kMaxImageSide,
            "an empty or out-of-range extent");
  }
  Require(o.firstFrame >= 0 && o.firstFrame <= o.lastFrame && o.lastFrame <= kMaxFrame, "a bad frame range");
  // At most 1000 frames a second, compared without dividing: 30000/1001 passes as 30000 <=
  // 1001000.
  Require(o.fps.num >= 1 && o.fps.den >= 1 && o.fps.num <= 1000 * o.fps.den, "a frame rate out of range");
  // Euclid's algorithm leaves the greatest common divisor in a. 50/2 ends with 2 and fails, 25/1
  // ends with 1. Both terms are at least 1 by the check before.
  int64_t a = o.fps.num, b = o.fps.den;
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  Require(a == 1, "a frame rate not in lowest terms");
  // Host times are frame x time step in 32 bits.
  Require(kMaxFrame * o.fps.den <= std::numeric_limits<A_long>::max(), "a frame's time overflows the host's time");

  CheckFrames(o.pointA, "--point-a");
  CheckFrames(o.pointB, "--point-b");
  CheckFrames(o.amount, "--amount");
  for (const auto* keys : {&o.pointA, &o.pointB}) {
    // Without keys the bounds below would stay inverted, low above high, and no value could lie
    // between them.
    if (keys->empty()) {
      continue;
    }
    double lowX = 1e9, highX = -1e9, lowY = 1e9, highY = -1e9;
    for (const skarveltool::PointKey& key : *keys) {
      // Must precede the bounds: fmin and fmax pass over a NaN, which would then leave no mark on
      // them.
      Require(std::isfinite(key.x) && std::isfinite(key.y) && std::fabs(key.x) <= 32767.0 &&
                  std::fabs(key.y) <= 32767.0,
              "a point beyond what a host point holds");
      lowX = std::fmin(lowX, key.x), highX = std::fmax(highX, key.x);
      lowY = std::fmin(lowY, key.y), highY = std::fmax(highY, key.y);
    }
    const effecthost::PointValue point = skarveltool::PointOf(*keys, o.fps);
    CheckTrack(point.x, lowX, highX, o, "a point's x");
    CheckTrack(point.y, lowY, highY, o, "a point's y");
  }
  if (!o.amount.empty()) {
    double low = 1e9, high = -1e9;
    for (const skarveltool::SliderKey& key : o.amount) {
      Require(key.value >= 0.0 && key.value <= 250.0, "a slider value outside 0 to 250");
      low = std::fmin(low, key.value), high = std::fmax(high, key.value);
    }
    CheckTrack(skarveltool::TrackOf(o.amount, o.fps), low, high, o, "the slider");
  }

  const skarveltool::OutputName name = skarveltool::OutputName::Parse(o.out);
  // Together these two let a --frames range of a single frame go with or without a field, while a
  // longer range needs one.
  Require(o.lastFrame == o.firstFrame || name.hasField(), "a sequence without a frame field");
  Require(o.sequence || !name.hasField(), "a frame field without --frames");
  if (!name.hasField()) {
    Require(name.ForFrame(o.firstFrame) == o.out, "a name without a field changed");
    return;
  }
  for (long frame : {o.firstFrame, o.lastFrame}) {
    Require(name.ForFrame(frame) == Printf(o.out, frame), "the frame field is not filled in as printf would");
  }
  // With one frame both names are the same, so they are compared only when the range has at least
  // two.
  if (o.lastFrame > o.firstFrame) {
    Require(name.ForFrame(o.firstFrame) != name.ForFrame(o.lastFrame), "two frames share a file name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  std::vector<std::string> args;
  std::string arg;
  // Every zero byte ends an argument, empty ones included: after the first byte, "a", 0, 0, "b"
  // gives "a", "" and "b".
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }
  // The last argument has no zero byte after it, so it is added here; a trailing zero therefore
  // yields a final empty argument. An input of one byte gives no arguments at all.
  if (size > 1) {
    args.push_back(arg);
  }
  try {
    // The remainder makes every first byte pick a command: 97 leaves 1, which is compare.
    switch (data[0] % 3) {
      case 0:
        CheckRender(skarveltool::ParseRenderOptions(args));
        break;
      case 1: {
        const skarveltool::CompareOptions o = skarveltool::ParseCompareOptions(args);
        Require(o.tolerance >= 0 && o.tolerance <= 65535, "a tolerance out of range");
        break;
      }
      default:
        // The result is dropped: for info only the manner of a refusal is checked.
        skarveltool::ParseInfoOptions(args);
        break;
    }
  } catch (const skarveltool::ToolError& e) {
    // Only ToolError counts as a refusal. Any other exception leaves the target and is reported as
    // a crash, and a failed Require aborts rather than throws, so it cannot end up here.
    Require(e.code() == skarveltool::kExitUsage, std::string("an option refused with exit status ") +
                                                     std::to_string(e.code()) + ": " + e.what());
    fuzzcheck::RequirePrintableLine(e.what(), "refused options");
  }
  return 0;
}
