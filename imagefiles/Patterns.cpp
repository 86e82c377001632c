/*
 * Computes built-in pictures a row at a time, so no whole image is held in memory. A name becomes
 * a Pattern, and MakePattern turns that into a four-channel row source. Its constructor fills the
 * header and, for the grid, a table of column values; sequential reads count rows and pass each
 * number to MakeRow, which works out both patterns.
 */
#include "Patterns.h"

#include <algorithm>
#include <vector>

namespace skarveltool {

namespace {

class PatternSource : public RowSource {
 public:
  PatternSource(Pattern pattern, int32_t width, int32_t height) : pattern_(pattern) {
    header_.width = width;
    header_.height = height;
    header_.maxval = pattern == Pattern::kRamp ? 32768u : 255u;
    header_.channels = 4;
    // 1920 x 1080 gives cells of 108 pixels and lines of 4. The floor of 4 keeps the divisions by
    // cell_ from dividing by zero on tiny pictures, and keeps a line narrower than its cell.
    cell_ = std::max<int32_t>(4, std::min(width, height) / 10);
    line_ = std::max<int32_t>(1, cell_ / 25);
    if (pattern == Pattern::kGrid) {
      // What each column contributes, worked once: every row reads the same.
      columns_.resize(static_cast<size_t>(width));
      for (int32_t x = 0; x < width; ++x) {
        Column& c = columns_[static_cast<size_t>(x)];
        // A single column would divide by zero, so it takes the left edge's tint.
        const double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
        for (int dark = 0; dark < 2; ++dark) {
          const double shade = dark != 0 ? 0.55 : 1.0;
          c.red[dark] = static_cast<uint16_t>(shade * (40.0 + 190.0 * u) + 0.5);
          c.blue[dark] = static_cast<uint16_t>(shade * (220.0 - 170.0 * u) + 0.5);
        }
        c.line = x % cell_ < line_;
        c.odd = (x / cell_) % 2 != 0;
      }
    }
  }

  const ImageHeader& header() const override { return header_; }

  void ReadRow(uint16_t* rgba) override { MakeRow(row_++, rgba); }

  bool MakesAnyRow() const override { return true; }

  // Changes no member, so rows can be made in any order without moving ReadRow's position.
  void MakeRow(int32_t y, uint16_t* rgba) const override {
    if (pattern_ == Pattern::kRamp) {
      // Reaches full scale at row 2048 (16 x 2048 = 32768) and stays there.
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
    const bool rowLine = y % cell_ < line_;
    const bool rowOdd = (y / cell_) % 2 != 0;
    const double v = header_.height > 1 ? static_cast<double>(y) / (header_.height - 1) : 0.0;
    const uint16_t green[2] = {static_cast<uint16_t>(1.0 * (80.0 + 120.0 * v) + 0.5),
                               static_cast<uint16_t>(0.55 * (80.0 + 120.0 * v) + 0.5)};
    for (int32_t x = 0; x < header_.width; ++x) {
      const Column& c = columns_[static_cast<size_t>(x)];
      uint16_t* out = rgba + 4 * static_cast<size_t>(x);
      if (c.line || rowLine) {
        out[0] = out[1] = out[2] = 245;
      } else {
        // Cells whose column and row parities differ are dark, so the top left cell is light.
        const int dark = c.odd != rowOdd ? 1 : 0;
        out[0] = c.red[dark];
        out[1] = green[dark];
        out[2] = c.blue[dark];
      }
      out[3] = 255;
    }
  }

 private:
  struct Column {
    uint16_t red[2];  // light, dark
    uint16_t blue[2];
    bool line;  // on a grid line
    bool odd;   // in an odd cell across
  };

  Pattern pattern_;
  ImageHeader header_;
  int32_t cell_ = 50;
  int32_t line_ = 2;
  int32_t row_ = 0;
  // Filled for the grid alone; the ramp returns before reading it.
  std::vector<Column> columns_;
};

}  // namespace

bool PatternFromName(const std::string& name, Pattern* pattern) {
  if (name == "grid") {
    *pattern = Pattern::kGrid;
  } else if (name == "ramp") {
    *pattern = Pattern::kRamp;
  } else {
    // *pattern keeps its old value here.
    return false;
  }
  return true;
}

std::unique_ptr<RowSource> MakePattern(Pattern pattern, int32_t width, int32_t height) {
  return std::make_unique<PatternSource>(pattern, width, height);
}

}  // namespace skarveltool
