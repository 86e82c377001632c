/*
 * Runs the compare subcommand: parses the arguments, opens both images, refuses unequal sizes,
 * then has the rows compared and prints the result. The exit status returned here tells equal from
 * different; failures in parsing or reading leave as exceptions instead.
 */
#include <cstdio>

#include "Commands.h"
#include "Compare.h"
#include "Escaped.h"
#include "ImageIO.h"
#include "Options.h"
#include "ToolError.h"

namespace skarveltool {

// A const at namespace scope is private to its file by default; the extern declaration in
// Commands.h is what lets other files link to it.
const char* const kCompareHelp =
    "usage: skarvel-host compare A B [--tolerance T]\n"
    "\n"
    "Compares two images (PNG or PAM) channel by channel: prints the largest difference of each channel and\n"
    "how many pixels differ, in the files' own units (samples 0 to their maxval: 255 for 8-bit PNG, 65535 for\n"
    "16-bit PNG, the PAM's MAXVAL). Files of different maxvals are compared after scaling both to the larger.\n"
    "Gray images compare as red, green and blue alike; images without alpha as opaque.\n"
    "\n"
    "  --tolerance T   the largest difference still counted as equal, in those units (default 0)\n"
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
  // Must come before CompareImages, which takes its row length and row count from the first image
  // alone. Unequal sizes count as a difference, whatever the tolerance.
  if (a.width != b.width || a.height != b.height) {
    std::printf("sizes differ: %s is %dx%d, %s is %dx%d\n", Escaped(options.first).c_str(), a.width, a.height,
                Escaped(options.second).c_str(), b.width, b.height);
    return kExitDiffer;
  }
  const Difference d = CompareImages(*first, *second, options.tolerance);
  if (a.maxval != b.maxval) {
    std::printf("maxvals differ: %s has %u, %s has %u; compared at %u\n", Escaped(options.first).c_str(), a.maxval,
                Escaped(options.second).c_str(), b.maxval, d.maxval);
  }
  std::printf("max difference: red %d, green %d, blue %d, alpha %d (samples of 0..%u)\n", d.maxRed, d.maxGreen,
              d.maxBlue, d.maxAlpha, d.maxval);
  // The width is widened before multiplying, as a 65536x65536 image has more pixels than 32 bits
  // can count.
  std::printf("differing pixels: %lld of %lld; beyond tolerance %lld: %lld\n", static_cast<long long>(d.differing),
              static_cast<long long>(int64_t{a.width} * a.height), static_cast<long long>(options.tolerance),
              static_cast<long long>(d.beyondTolerance));
  // Only pixels beyond the tolerance decide. With a tolerance of 2 and a largest difference of 2,
  // pixels are reported as differing, yet the status is kExitOk.
  return d.beyondTolerance > 0 ? kExitDiffer : kExitOk;
}

}  // namespace skarveltool
