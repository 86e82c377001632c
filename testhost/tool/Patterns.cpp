/*
 * Generates test images row by row instead of loading them. PatternFromName turns a name into a
 * pattern and MakePattern wraps it in a RowSource, whose ReadRow fills one RGBA row per call, from
 * the top down. The grid is drawn on a scale of 255, the ramp on one of 32768.
 */
#include "Patterns.h"

#include <algorithm>

namespace skarveltool {

namespace {

class PatternSource : public RowSource {
 public:
  PatternSource(Pattern pattern, int32_t width, int32_t height) : pattern_(pattern) {
    header_.width = width;
    header_.height = height;
    header_.maxval = pattern == Pattern::kRamp ? 32768u : 255u;
    header_.channels = 4;
    // The floors keep the modulo valid and the lines visible in tiny images. A 1920 by 1080 image
    // gets cells of 108 pixels with lines of 4.
    cell_ = std::max<int32_t>(4, std::min(width, height) / 10);
    line_ = std::max<int32_t>(1, cell_ / 25);
  }

  const ImageHeader& header() const override { return header_; }

  void ReadRow(uint16_t* rgba) override {
    const int32_t y = row_++;
    if (pattern_ == Pattern::kRamp) {
      // Steps of 16 reach 32768 at row 2048 and stay there.
      const auto green = static_cast<uint16_t>(std::min<int64_t>(16 * int64_t{y}, 32768));
      for (int32_t x = 0; x < header_.width; ++x) {
        uint16_t* out = rgba + 4 * static_cast<size_t>(x);
        out[0] = static_cast<uint16_t>(std::min(16 * x, 32768));
        out[1] = green;
        out[2] = 0;
        out[3] = 32768;
      }
      return;
    }
    for (int32_t x = 0; x < header_.width; ++x) {
      Grid(x, y, rgba + 4 * static_cast<size_t>(x));
    }
  }

 private:
  void Grid(int32_t x, int32_t y, uint16_t* out) const {
    if (x % cell_ < line_ || y % cell_ < line_) {
      out[0] = out[1] = out[2] = 245;
      out[3] = 255;
      return;
    }
    // u and v run from 0 to 1 over the image; a single column or row takes 0 instead of dividing
    // by zero.
    const double u = header_.width > 1 ? static_cast<double>(x) / (header_.width - 1) : 0.0;
    const double v = header_.height > 1 ? static_cast<double>(y) / (header_.height - 1) : 0.0;
    const bool dark = ((x / cell_) + (y / cell_)) % 2 != 0;
    const double shade = dark ? 0.55 : 1.0;
    out[0] = static_cast<uint16_t>(shade * (40.0 + 190.0 * u) + 0.5);
    out[1] = static_cast<uint16_t>(shade * (80.0 + 120.0 * v) + 0.5);
    out[2] = static_cast<uint16_t>(shade * (220.0 - 170.0 * u) + 0.5);
    out[3] = 255;
  }

  Pattern pattern_;
  ImageHeader header_;
  int32_t cell_ = 50;
  int32_t line_ = 2;
  int32_t row_ = 0;
};

}  // namespace

bool PatternFromName(const std::string& name, Pattern* pattern) {
  if (name == "grid") {
    *pattern = Pattern::kGrid;
  } else if (name == "ramp") {
    *pattern = Pattern::kRamp;
  } else {
    return false;
  }
  return true;
}

std::unique_ptr<RowSource> MakePattern(Pattern pattern, int32_t width, int32_t height) {
  return std::make_unique<PatternSource>(pattern, width, height);
}

}  // namespace skarveltool
