// The image readers' fuzz targets: each input is a whole file, read from memory exactly as the tool reads a file
// (format sniffing, header, every row), then checked against what the file's own header says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Downsample.h"
#include "FuzzChecks.h"
#include "ImageIO.h"
#include "ToolError.h"

namespace fuzzcheck {

// What an independent reading of the header expects of an accepted image.
struct Expected {
  int64_t width = -1;
  int64_t height = -1;
  uint32_t maxval = 0;
  int channels[2] = {0, 0};  // either is right (a PNG's transparency chunk may be ignored when damaged)
  int64_t dataStart = -1;    // PAM: where the samples begin, or -1 when not known
};

// The name carries a control byte, so every message must show it escaped.
inline const std::string& FuzzName() {
  static const std::string name = "fuzz\x1b[1m.img";
  return name;
}

inline void ReadAndCheck(const std::vector<uint8_t>& bytes, const Expected& expected) {
  if (bytes.empty()) {
    return;  // fmemopen refuses an empty buffer; the empty file is a table test
  }
  std::FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  Require(file != nullptr, "fmemopen failed");
  const std::string prefix = skarveltool::Escaped(FuzzName()) + ": ";
  std::unique_ptr<skarveltool::RowSource> source;
  try {
    source = skarveltool::OpenImageFile(file, FuzzName());
  } catch (const skarveltool::ToolError& e) {
    Require(e.code() == skarveltool::kExitFailed, "a refused file gives exit status 3");
    RequirePrintableLine(e.what(), "refused header");
    Require(std::string(e.what()).rfind(prefix, 0) == 0, std::string("the message names the file: ") + e.what());
    return;
  }
  const skarveltool::ImageHeader& header = source->header();
  Require(header.width == expected.width && header.height == expected.height,
          "accepted size " + std::to_string(header.width) + "x" + std::to_string(header.height) + ", header says " +
              std::to_string(expected.width) + "x" + std::to_string(expected.height));
  Require(header.maxval == expected.maxval, "accepted maxval " + std::to_string(header.maxval) + ", header says " +
                                                std::to_string(expected.maxval));
  Require(header.channels == expected.channels[0] || header.channels == expected.channels[1],
          "accepted " + std::to_string(header.channels) + " channels, header says " +
              std::to_string(expected.channels[0]));
  // The rest as the tool does it: the world at the file's depth, every row read.
  try {
    const effecthost::World world = skarveltool::LoadWorld(*source, 1, 1, source->deep());
    Require(world.width() == header.width && world.height() == header.height, "the world differs from the header");
    Require(world.deep() == (header.maxval > 255), "the world's depth differs from the header's maxval");
    const int top = world.deep() ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
    for (A_long y = 0; y < world.height(); ++y) {
      for (A_long x = 0; x < world.width(); ++x) {
        int r, g, b, a;
        if (world.deep()) {
          const PF_Pixel16& p = world.At16(x, y);
          r = p.red, g = p.green, b = p.blue, a = p.alpha;
        } else {
          const PF_Pixel8& p = world.At8(x, y);
          r = p.red, g = p.green, b = p.blue, a = p.alpha;
        }
        Require(r <= top && g <= top && b <= top && a <= top, "a sample beyond the world's range");
        Require(header.channels > 2 || (r == g && g == b), "a gray pixel with colour");
        Require(header.channels % 2 == 0 || a == top, "an opaque image with transparency");
      }
    }
    if (expected.dataStart >= 0) {
      // A PAM's samples are exactly width x height x depth right after the header; anything after is left alone.
      const int64_t sampleBytes = header.maxval > 255 ? 2 : 1;
      const int64_t end = expected.dataStart + expected.width * expected.height * header.channels * sampleBytes;
      const int64_t at = std::ftell(file);  // still open: the source owns it
      Require(at == end, "the rows end at byte " + std::to_string(at) + ", the header puts their end at " +
                             std::to_string(end));
    }
  } catch (const skarveltool::ToolError& e) {
    Require(e.code() == skarveltool::kExitFailed, "a refused file gives exit status 3");
    RequirePrintableLine(e.what(), "refused rows");
    Require(std::string(e.what()).rfind(prefix, 0) == 0, std::string("the message names the file: ") + e.what());
  }
}

}  // namespace fuzzcheck
