// Guards the exact bytes of renders and samples while the kernel, iterate and samplers are tuned for speed. The
// checksums were recorded from the renders before any tuning, each channel averaged on its own as the samplers then
// did (the host's channel average); a change of output shows as a changed checksum and must be a deliberate one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "PixelView.h"
#include "host/RowIterate.h"
#include "render/ParamIndices.h"

namespace {

using skarveltest::ModuleTest;
using effecthost::World;

// FNV-1a over every byte, padding included.
template <class Bytes = std::vector<uint8_t>>
uint64_t Checksum(const Bytes& bytes, uint64_t hash = 14695981039346656037ull) {
  for (const uint8_t b : bytes) {
    hash = (hash ^ b) * 1099511628211ull;
  }
  return hash;
}

std::string Hex(uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
  return text;
}

uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

// Noise in every channel, alpha included, so that weights, rounding and alpha scaling all reach the bytes; 16-bit
// channels stay within the host's 0..32768.
World Noise(A_long width, A_long height, bool deep) {
  World world(width, height, deep);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      const uint32_t h = Mix(static_cast<uint32_t>(y * 7919 + x));
      const uint32_t g = Mix(h);
      if (deep) {
        world.At16(x, y) = PF_Pixel16{static_cast<A_u_short>(h % 32769), static_cast<A_u_short>((h >> 15) % 32769),
                                      static_cast<A_u_short>(g % 32769), static_cast<A_u_short>((g >> 15) % 32769)};
      } else {
        world.At8(x, y) = PF_Pixel8{static_cast<A_u_char>(h), static_cast<A_u_char>(h >> 8),
                                    static_cast<A_u_char>(h >> 16), static_cast<A_u_char>(h >> 24)};
      }
    }
  }
  return world;
}

struct Points {
  bool set;               // false leaves both at their defaults
  double ax, ay, bx, by;  // layer pixels
};

struct Scale {
  PF_RationalScale x, y, aspect;  // downsample factors and pixel aspect ratio
};

struct RenderRow {
  const char* name;
  bool deep;
  bool high;
  double slider;
  Points points;
  Scale scale;
  A_long width, height;  // of the worlds
  PF_LRect extent;       // right 0: the whole world
  uint64_t checksum;     // of the output world, padding included
};

constexpr Points kDefaultPoints{false, 0, 0, 0, 0};
constexpr Scale kFull{{1, 1}, {1, 1}, {1, 1}};
constexpr PF_LRect kWhole{0, 0, 0, 0};

const RenderRow kRenders[] = {
    {"8-bit draft, defaults", false, false, 100, kDefaultPoints, kFull, 192, 108, kWhole, 0x0cc1766b330b2852},
    {"8-bit high, defaults", false, true, 100, kDefaultPoints, kFull, 192, 108, kWhole, 0x5940553701b0f401},
    {"16-bit draft, defaults", true, false, 100, kDefaultPoints, kFull, 192, 108, kWhole, 0x0eceb2e13b103b11},
    {"16-bit high, defaults", true, true, 100, kDefaultPoints, kFull, 192, 108, kWhole, 0x40e3bc6014823d39},
    {"8-bit high, slider 50, diagonal", false, true, 50, {true, 20, 90, 170, 15}, kFull, 192, 108, kWhole,
     0xe1ef06e57d8d8bec},
    {"16-bit high, slider 50, diagonal", true, true, 50, {true, 20, 90, 170, 15}, kFull, 192, 108, kWhole,
     0xfdb606b2fb1b1591},
    {"8-bit draft, slider 250, vertical", false, false, 250, {true, 96, 10, 96, 100}, kFull, 192, 108, kWhole,
     0x58060352c9ea0e02},
    {"16-bit high, slider 250, vertical", true, true, 250, {true, 96, 10, 96, 100}, kFull, 192, 108, kWhole,
     0x45208cce08402b17},
    {"16-bit high, slider 200, Point A outside", true, true, 200, {true, -30, 20, 150, 120}, kFull, 192, 108, kWhole,
     0x3515624a9e66918c},
    {"8-bit high, slider 0.5", false, true, 0.5, kDefaultPoints, kFull, 192, 108, kWhole, 0x1960284a4e3c7bad},
    {"16-bit high, half resolution", true, true, 100, kDefaultPoints, {{1, 2}, {1, 2}, {1, 1}}, 96, 54, kWhole,
     0xba7fa5fc625caa69},
    {"8-bit high, third by half, aspect 2/1", false, true, 150, {true, 40, 30, 150, 80}, {{1, 3}, {1, 2}, {2, 1}}, 64,
     54, kWhole, 0x07ce0d18e13d680b},
    {"8-bit draft, aspect 10/11", false, false, 100, {true, 30, 60, 160, 40}, {{1, 1}, {1, 1}, {10, 11}}, 192, 108,
     kWhole, 0xd2934e471404d689},
    {"16-bit high, one column", true, true, 100, kDefaultPoints, kFull, 192, 108, {70, 5, 71, 100}, 0x1e6afc58da548b57},
    {"8-bit draft, a strip of rows", false, false, 100, kDefaultPoints, kFull, 192, 108, {3, 50, 190, 56},
     0xd63822c963e98328},
    {"16-bit high, points 0.0011 apart", true, true, 100, {true, 96, 54, 96.0011, 54}, kFull, 192, 108, kWhole,
     0x0a3c66ceb5b92a0d},
};

// Each render twice: a row at a time through our host's row suite, and pixel by pixel as the compositing host
// iterates, with the row suite withheld.
TEST(RenderChecksums, EveryRenderKeepsItsBytes) {
  for (const RenderRow& row : kRenders) {
    for (const bool rows : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (rows ? ", by rows" : ", by pixels"));
      effecthost::Host h(skarveltest::LoadedModule());
      if (!rows) {
        h.faults.withheldSuite = kSkarvelHostRowSuite;
      }
      h.SetChannelAverage(true);
      h.SetQuality(row.high);
      h.SetDownsample(row.scale.x, row.scale.y);
      h.SetPixelAspect(row.scale.aspect);
      if (row.points.set) {
        h.SetPoint(PARAM_POINT_A, row.points.ax, row.points.ay);
        h.SetPoint(PARAM_POINT_B, row.points.bx, row.points.by);
      }
      h.SetSlider(PARAM_AMOUNT, row.slider);
      World input = Noise(row.width, row.height, row.deep);
      World output(row.width, row.height, row.deep);
      if (row.extent.right != 0) {
        output.SetExtent(row.extent);
      }
      ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
      EXPECT_EQ(Hex(Checksum(output.bytes())), Hex(row.checksum));
    }
  }
}

World RenderOf(const RenderRow& row, const World& input, bool channelAverage) {
  effecthost::Host h(skarveltest::LoadedModule());
  h.SetChannelAverage(channelAverage);
  h.SetQuality(row.high);
  h.SetDownsample(row.scale.x, row.scale.y);
  h.SetPixelAspect(row.scale.aspect);
  if (row.points.set) {
    h.SetPoint(PARAM_POINT_A, row.points.ax, row.points.ay);
    h.SetPoint(PARAM_POINT_B, row.points.bx, row.points.by);
  }
  h.SetSlider(PARAM_AMOUNT, row.slider);
  World in = input;
  World output(row.width, row.height, row.deep);
  if (row.extent.right != 0) {
    output.SetExtent(row.extent);
  }
  EXPECT_EQ(h.Render(in, output), PF_Err_NONE);
  return output;
}

// Alpha of pixel (x, y) set to a, its colour kept.
void SetAlpha(World& world, A_long x, A_long y, uint32_t a) {
  if (world.deep()) {
    world.At16(x, y).alpha = static_cast<A_u_short>(a);
  } else {
    world.At8(x, y).alpha = static_cast<A_u_char>(a);
  }
}

// The same renders with colour weighted by alpha, whose bytes no recorded sum holds; they must keep to what the
// weighting means. Alpha is averaged as before, so every alpha is the channel average's. An opaque picture's pixels
// that come out opaque sampled a footprint inside it, of opaque pixels alone, and are the channel average's. And a
// transparent pixel's colour reaches no pixel but its own: scrambled, it changes only the pixels at its place, which
// the effect left where they were or made a hole of, keeping their colour.
TEST(RenderChecksums, RendersWeightedByAlphaKeepToTheRules) {
  for (const RenderRow& row : kRenders) {
    SCOPED_TRACE(row.name);
    const uint32_t top = row.deep ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
    const World noise = Noise(row.width, row.height, row.deep);
    const World weighted = RenderOf(row, noise, false);
    const World channels = RenderOf(row, noise, true);

    World opaque = noise;
    World holed = noise;
    for (A_long y = 0; y < row.height; ++y) {
      for (A_long x = 0; x < row.width; ++x) {
        SetAlpha(opaque, x, y, top);
        if (Mix(static_cast<uint32_t>(x * 31 + y)) % 4 == 0) {
          SetAlpha(holed, x, y, 0);
        }
      }
    }
    World scrambled = holed;
    for (A_long y = 0; y < row.height; ++y) {
      for (A_long x = 0; x < row.width; ++x) {
        if (skarveltest::At(holed, x, y).alpha == 0) {
          const uint32_t h = Mix(static_cast<uint32_t>(y * 131 + x + 7));
          if (row.deep) {
            scrambled.At16(x, y) = PF_Pixel16{0, static_cast<A_u_short>(h % 32769),
                                              static_cast<A_u_short>((h >> 8) % 32769), 32768};
          } else {
            scrambled.At8(x, y) = PF_Pixel8{0, static_cast<A_u_char>(h), static_cast<A_u_char>(h >> 8), 255};
          }
        }
      }
    }
    const World opaqueWeighted = RenderOf(row, opaque, false);
    const World opaqueChannels = RenderOf(row, opaque, true);
    const World holedWeighted = RenderOf(row, holed, false);
    const World scrambledWeighted = RenderOf(row, scrambled, false);

    int opaqueKept = 0;
    for (A_long y = 0; y < row.height; ++y) {
      for (A_long x = 0; x < row.width; ++x) {
        const skarveltest::Pixel w = skarveltest::At(weighted, x, y);
        ASSERT_EQ(w.alpha, skarveltest::At(channels, x, y).alpha) << "at (" << x << ", " << y << ")";
        const skarveltest::Pixel c = skarveltest::At(opaqueChannels, x, y);
        if (c.alpha == static_cast<int>(top)) {
          ASSERT_EQ(skarveltest::At(opaqueWeighted, x, y), c) << "at (" << x << ", " << y << ")";
          ++opaqueKept;
        }
        if (!(skarveltest::At(holedWeighted, x, y) == skarveltest::At(scrambledWeighted, x, y))) {
          ASSERT_EQ(skarveltest::At(holed, x, y).alpha, 0) << "at (" << x << ", " << y << ")";
        }
      }
    }
    EXPECT_GT(opaqueKept, 0);
  }
}

// Every sampler path: point and box samples, inside, across and beyond each edge, radii from none to a few pixels.
TEST_F(ModuleTest, SamplerChecksums) {
  struct Row {
    bool deep;
    uint64_t checksum;
  };
  for (const Row& row : {Row{false, 0x00d8a4a072e5bbd2}, Row{true, 0x5781b207b22ae0ad}}) {
    SCOPED_TRACE(row.deep ? "16-bit" : "8-bit");
    World world = Noise(9, 6, row.deep);
    world.world().world_flags |= effecthost::kWorldFlagChannelAverage;
    const PF_UtilCallbacks* utils = host.inData().utils;
    uint64_t hash = Checksum({});
    for (PF_Fixed y = -3 * 65536; y <= 9 * 65536; y += 9973) {
      for (PF_Fixed x = -3 * 65536; x <= 12 * 65536; x += 11117) {
        for (const PF_Fixed radius : {0, 1, 32767, 32768, 40000, 65536, 98304, 150001}) {
          PF_SampPB sample{};
          sample.src = &world.world();
          sample.x_radius = radius;
          sample.y_radius = radius == 0 ? 0 : 32768 + radius / 3;
          std::vector<uint8_t> bytes(8);
          const PF_Err err = row.deep ? utils->area_sample16(host.inData().effect_ref, x, y, &sample,
                                                             reinterpret_cast<PF_Pixel16*>(bytes.data()))
                                      : utils->area_sample(host.inData().effect_ref, x, y, &sample,
                                                           reinterpret_cast<PF_Pixel8*>(bytes.data()));
          ASSERT_EQ(err, PF_Err_NONE);
          bytes.resize(row.deep ? 8 : 4);
          hash = Checksum(bytes, hash);
        }
      }
    }
    EXPECT_EQ(Hex(hash), Hex(row.checksum));
  }
}

}  // namespace
