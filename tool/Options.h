// The command line of each subcommand, parsed into plain settings. Every refusal is a usage error whose message
// names the option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Patterns.h"
#include "host/HostBasics.h"

namespace skarveltool {

// Frames that options and sequences may name; keeps frame x time step within the host's 32-bit times.
constexpr long kMaxFrame = 999999;

struct Rational {
  int64_t num = 1;
  int64_t den = 1;
};

// A value at a frame; a value given without a frame is one key at frame 0, held for ever.
struct PointKey {
  long frame = 0;
  double x = 0.0;  // layer pixels at full resolution
  double y = 0.0;
};
struct SliderKey {
  long frame = 0;
  double value = 0.0;
};

struct RenderOptions {
  bool help = false;
  std::string in;  // empty: a built-in pattern
  std::string out;
  std::string module;  // empty: the module beside the tool
  Pattern pattern = Pattern::kGrid;
  int32_t width = 1000;
  int32_t height = 500;
  std::vector<PointKey> pointA;  // empty: the host's default placement
  std::vector<PointKey> pointB;
  std::vector<SliderKey> amount;  // empty: the slider's default, 0
  bool highQuality = true;
  bool channelAverage = false;  // --alpha channels: each channel averaged on its own, not colour weighted by alpha
  int depth = 0;  // 8 or 16; 0 keeps the input's
  int32_t downsampleX = 1;
  int32_t downsampleY = 1;
  Rational pixelAspect;
  bool hasExtent = false;
  PF_LRect extent{};  // world pixels, right and bottom exclusive
  int threads = 0;    // 0: every core
  bool sequence = false;
  long firstFrame = 0;
  long lastFrame = 0;
  Rational fps{24, 1};  // frames per second as a ratio: the host's time scale over its time step
  bool stats = false;
  int pngCompression = -1;  // zlib's level 0 to 9; -1 zlib's default
};

struct CompareOptions {
  bool help = false;
  std::string first;
  std::string second;
  int64_t tolerance = 0;
};

struct InfoOptions {
  bool help = false;
  std::string module;
};

// The options that render, compare or info (and --version, which shares info's) take, "--help" among them.
std::vector<std::string> OptionNames(const std::string& command);

// Arguments after the subcommand's name.
RenderOptions ParseRenderOptions(const std::vector<std::string>& args);
CompareOptions ParseCompareOptions(const std::vector<std::string>& args);
InfoOptions ParseInfoOptions(const std::vector<std::string>& args);

}  // namespace skarveltool
