#include <cstdio>

#include "Commands.h"
#include "Compare.h"
#include "Downsample.h"
#include "Escaped.h"
#include "ImageIO.h"
#include "Options.h"
#include "ToolError.h"

namespace skarveltool {

const char* const kCompareHelp =
    "usage: skarvel-host compare A B [--tolerance T]\n"
    "\n"
    "Compares two images (PNG or PAM) channel by channel: prints the largest difference of each channel and\n"
    "how many pixels differ. Images of different depths are compared in 16-bit world units (0..32768).\n"
    "\n"
    "  --tolerance T   the largest difference still counted as equal (default 0)\n"
    "\n"
    "exit status: 0 equal within the tolerance, 1 different, 2 bad usage, 3 an image could not be read\n";

int RunCompare(const std::vector<std::string>& args) {
  const CompareOptions options = ParseCompareOptions(args);
  if (options.help) {
    std::fputs(kCompareHelp, stdout);
    return kExitOk;
  }
  std::unique_ptr<RowSource> first = OpenImage(options.first);
  std::unique_ptr<RowSource> second = OpenImage(options.second);
  const ImageHeader a = first->header();
  const ImageHeader b = second->header();
  if (a.width != b.width || a.height != b.height) {
    std::printf("sizes differ: %s is %dx%d, %s is %dx%d\n", Escaped(options.first).c_str(), a.width, a.height,
                Escaped(options.second).c_str(), b.width, b.height);
    return kExitDiffer;
  }
  // Both at the finer depth, so an 8-bit image is compared with a 16-bit one in the same units.
  const bool deep = first->deep() || second->deep();
  const effecthost::World worldA = LoadWorld(*first, 1, 1, deep);
  first.reset();
  const effecthost::World worldB = LoadWorld(*second, 1, 1, deep);
  second.reset();
  const Difference d = CompareWorlds(worldA, worldB, options.tolerance);
  std::printf("max difference: red %d, green %d, blue %d, alpha %d (%s units)\n", d.maxRed, d.maxGreen, d.maxBlue,
              d.maxAlpha, deep ? "16-bit, 0..32768" : "8-bit");
  std::printf("differing pixels: %lld of %lld; beyond tolerance %lld: %lld\n", static_cast<long long>(d.differing),
              static_cast<long long>(int64_t{a.width} * a.height), static_cast<long long>(options.tolerance),
              static_cast<long long>(d.beyondTolerance));
  return d.beyondTolerance > 0 ? kExitDiffer : kExitOk;
}

}  // namespace skarveltool
