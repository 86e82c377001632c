// The input world a host makes at 1/N: block averages from (iN, jN), blocks cut by the edge, depth rescaling.
#include "ToolTestSupport.h"

namespace {

using skarveltool::ImageHeader;
using skarveltool::LoadWorld;
using skarveltool::RowSource;
using effecthost::World;
using tooltest::At;
using tooltest::Pixel;

// A picture held in memory, handed out row by row like a file.
class MemorySource : public RowSource {
 public:
  MemorySource(int32_t width, int32_t height, uint32_t maxval, std::vector<Pixel> pixels) : pixels_(std::move(pixels)) {
    header_.width = width;
    header_.height = height;
    header_.maxval = maxval;
  }
  const ImageHeader& header() const override { return header_; }
  void ReadRow(uint16_t* rgba) override {
    for (int32_t x = 0; x < header_.width; ++x) {
      const Pixel& p = pixels_[static_cast<size_t>(row_ * header_.width + x)];
      rgba[4 * x + 0] = static_cast<uint16_t>(p.red);
      rgba[4 * x + 1] = static_cast<uint16_t>(p.green);
      rgba[4 * x + 2] = static_cast<uint16_t>(p.blue);
      rgba[4 * x + 3] = static_cast<uint16_t>(p.alpha);
    }
    ++row_;
  }
  int32_t rowsRead() const { return row_; }

 private:
  ImageHeader header_;
  std::vector<Pixel> pixels_;
  int32_t row_ = 0;
};

// 5 x 3, 8-bit: red 10x + 100y, green 50y, blue 10x^2, alpha full but at (4, 2).
MemorySource FiveByThree() {
  std::vector<Pixel> pixels;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      pixels.push_back(Pixel{10 * x + 100 * y, 50 * y, 10 * x * x, (x == 4 && y == 2) ? 0 : 255});
    }
  }
  return MemorySource(5, 3, 255, pixels);
}

struct Expected {
  A_long x, y;
  Pixel pixel;
};

TEST(Downsample, AveragesEachBlockFromItsCornerAndCutBlocksOverWhatTheyHold) {
  struct Case {
    const char* name;
    int32_t factorX, factorY;
    bool deep;
    A_long width, height;
    std::vector<Expected> pixels;
  };
  const Case cases[] = {
      {"1/1 keeps every pixel", 1, 1, false, 5, 3, {{0, 0, {0, 0, 0, 255}}, {4, 2, {240, 100, 160, 0}}}},
      // (0,0) averages x 0-1, y 0-1; (2,0) only column 4; (0,1) only row 2; (2,1) the single pixel (4,2).
      {"2 x 2",
       2,
       2,
       false,
       3,
       2,
       {{0, 0, {55, 25, 5, 255}},
        {1, 0, {75, 25, 65, 255}},
        {2, 0, {90, 25, 160, 255}},
        {0, 1, {205, 100, 5, 255}},
        {1, 1, {225, 100, 65, 255}},
        {2, 1, {240, 100, 160, 0}}}},
      // Blue of x 0-2 is (0 + 10 + 40) / 3 = 16.7 -> 17; columns 3-4 are cut: (90 + 160) / 2 = 125.
      {"3 x 1", 3, 1, false, 2, 3, {{0, 0, {10, 0, 17, 255}}, {1, 0, {35, 0, 125, 255}}, {1, 2, {235, 100, 125, 128}}}},
      // 55 x 32768 / 255 = 7067.6 -> 7068; 255 -> 32768.
      {"2 x 2 into 16 bits", 2, 2, true, 3, 2, {{0, 0, {7068, 3213, 643, 32768}}, {2, 1, {30840, 12850, 20560, 0}}}},
      {"larger than the picture", 8, 8, false, 1, 1, {{0, 0, {120, 50, 60, 238}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source = FiveByThree();
    const World world = LoadWorld(source, c.factorX, c.factorY, c.deep);
    EXPECT_EQ(source.rowsRead(), 3);
    ASSERT_EQ(world.width(), c.width);
    ASSERT_EQ(world.height(), c.height);
    EXPECT_EQ(world.deep(), c.deep);
    for (const Expected& e : c.pixels) {
      EXPECT_EQ(At(world, e.x, e.y), e.pixel) << "at (" << e.x << ", " << e.y << ")";
    }
  }
}

// Files whose maxval is the world's own pass unchanged; a half-way average rounds up.
TEST(Downsample, WorldRangeSamplesPassUnchangedAndHalvesRoundUp) {
  MemorySource deep(2, 1, 32768, {Pixel{32768, 1, 32767, 0}, Pixel{0, 2, 32768, 1}});
  const World same = LoadWorld(deep, 1, 1, true);
  EXPECT_EQ(At(same, 0, 0), (Pixel{32768, 1, 32767, 0}));
  EXPECT_EQ(At(same, 1, 0), (Pixel{0, 2, 32768, 1}));
  MemorySource again(2, 1, 32768, {Pixel{32768, 1, 32767, 0}, Pixel{0, 2, 32768, 1}});
  const World halved = LoadWorld(again, 2, 1, true);
  EXPECT_EQ(At(halved, 0, 0), (Pixel{16384, 2, 32768, 1}));  // 1.5, 32767.5 and 0.5 round up
}

}  // namespace

// At 1/1 every sample value of a file maps to the world's range with the same rounding as a block average of one.
TEST(Downsample, EverySampleValueScalesAsAnAverageOfOne) {
  const uint32_t maxvals[] = {1, 255, 256, 1000, 32768, 65535};
  for (const uint32_t maxval : maxvals) {
    for (const bool deep : {false, true}) {
      SCOPED_TRACE(std::to_string(maxval) + (deep ? " into 16 bits" : " into 8 bits"));
      std::vector<Pixel> pixels;
      for (uint32_t v = 0; v <= maxval; ++v) {
        pixels.push_back(Pixel{static_cast<int>(v), static_cast<int>(maxval - v), static_cast<int>(v / 2),
                               static_cast<int>(maxval)});
      }
      MemorySource source(static_cast<int32_t>(maxval + 1), 1, maxval, pixels);
      const World world = LoadWorld(source, 1, 1, deep);
      const uint64_t worldMax = deep ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
      const auto scaled = [&](int v) { return static_cast<int>((v * worldMax + maxval / 2) / maxval); };
      for (uint32_t v = 0; v <= maxval; ++v) {
        const Pixel& p = pixels[v];
        const Pixel expected{scaled(p.red), scaled(p.green), scaled(p.blue), scaled(p.alpha)};
        ASSERT_EQ(At(world, static_cast<A_long>(v), 0), expected) << "sample " << v;
      }
    }
  }
}
