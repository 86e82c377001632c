// The direct PNG writer: through zlib against libpng's own, byte for byte, and through libdeflate read back by
// libpng: both depths, narrow and odd sizes, every level, and pictures on which each of the five row filters wins
// somewhere; large pictures, for libdeflate, each of a kind that takes a way of its own there, no larger than
// libpng's.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "PngEncode.h"
#include "ToolTestSupport.h"
#include "WorkerPool.h"

namespace {

using effecthost::World;
using skarveltool::WriteSettings;
using tooltest::Pixel;

std::string Written(const std::function<void(std::FILE*)>& write) {
  std::FILE* file = std::tmpfile();
  write(file);
  std::fflush(file);
  std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  bytes.resize(got);
  return bytes;
}

// The filter type byte of every row, from the file's IDAT data inflated.
std::array<int, 5> FilterCounts(const std::string& png, size_t rowBytes, size_t rows) {
  std::string data;
  for (size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(png[i])); };
    const size_t length = (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    if (png.compare(at + 4, 4, "IDAT") == 0) {
      data += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  std::string raw((rowBytes + 1) * rows, '\0');
  uLongf size = static_cast<uLongf>(raw.size());
  std::array<int, 5> counts{};
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK) {
    ADD_FAILURE() << "IDAT does not inflate";
    return counts;
  }
  for (size_t r = 0; r < rows; ++r) {
    const auto type = static_cast<unsigned char>(raw[r * (rowBytes + 1)]);
    if (type < 5) {
      ++counts[type];
    }
  }
  return counts;
}

// Bands of rows that suit different filters: flat, noise, ramps across and down, ramps both ways, and steps.
World Banded(A_long width, A_long height, bool deep, uint32_t seed) {
  World world(width, height, deep);
  const int top = deep ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
  std::mt19937 random(seed);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      int v = 0;
      switch ((y / 7) % 6) {
        case 0:
          v = top / 3;
          break;
        case 1:
          v = static_cast<int>(random() % static_cast<uint32_t>(top + 1));
          break;
        case 2:
          v = (x * 3) % (top + 1);
          break;
        case 3:
          v = (y * 5) % (top + 1);
          break;
        case 4:
          v = (x * 2 + y * 3) % (top + 1);
          break;
        default:
          v = ((x / 5) % 2) * top;
          break;
      }
      tooltest::Set(world, x, y, Pixel{v, (v + x) % (top + 1), top - v, (x + y) % 3 == 0 ? top : v});
    }
  }
  return world;
}

struct Row {
  A_long width, height;
  bool deep;
  int level;
};
const Row kRows[] = {
    {64, 64, false, -1}, {65, 70, true, -1},   {997, 23, false, 6}, {997, 23, true, 1},   {3, 2000, false, 9},
    {1, 5000, true, 0},  {1, 4100, false, -1}, {5000, 1, true, -1}, {300, 200, false, 0}, {300, 200, true, 9},
};

TEST(PngEncode, FilesAreLibpngsByteForByte) {
  std::array<int, 5> filters{};
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + (row.deep ? " 16-bit" : " 8-bit") +
                 ", level " + std::to_string(row.level));
    const World world = Banded(row.width, row.height, row.deep, static_cast<uint32_t>(row.width * 7 + row.height));
    ASSERT_TRUE(skarveltool::PngEncodesDirectly(world));
    WriteSettings settings;
    settings.pngCompression = row.level;
    settings.pngThroughZlib = true;
    const std::string direct = Written([&](std::FILE* f) { skarveltool::EncodePng(f, world, "direct.png", settings); });
    const std::string libpng =
        Written([&](std::FILE* f) { skarveltool::WritePngThroughLibpng(f, world, "libpng.png", settings); });
    ASSERT_EQ(direct.size(), libpng.size());
    EXPECT_TRUE(direct == libpng) << "same length, different bytes";
    const std::array<int, 5> counts =
        FilterCounts(libpng, static_cast<size_t>(row.width) * (row.deep ? 8 : 4), static_cast<size_t>(row.height));
    for (size_t f = 0; f < 5; ++f) {
      filters[f] += counts[f];
    }
  }
  for (size_t f = 0; f < 5; ++f) {
    EXPECT_GT(filters[f], 0) << "no row chose filter " << f << ", so its choice is untested";
  }
}

// The file of world at settings, checked to be the same written over the world itself and to read back through
// libpng as the world it was written from.
std::string WrittenBothWaysAndReadBack(const World& world, const WriteSettings& settings,
                                       const tooltest::ScratchDir& dir) {
  const std::string file = Written([&](std::FILE* f) { skarveltool::EncodePng(f, world, "direct.png", settings); });
  World spent = world;
  const std::string over = Written([&](std::FILE* f) { skarveltool::EncodePngOver(f, spent, "over.png", settings); });
  EXPECT_TRUE(over == file) << "written over the world, the file differs";
  tooltest::WriteBytes(dir / "back.png", file);
  EXPECT_TRUE(tooltest::SamePixels(tooltest::ReadWorld(dir / "back.png"), world));
  return file;
}

// Every level, whichever deflate it takes, reads back through libpng as the world it was written from; written
// over the world itself, the file is the same.
TEST(PngEncode, EveryLevelReadsBackExactly) {
  tooltest::ScratchDir dir;
  for (const Row& row : kRows) {
    const World world = Banded(row.width, row.height, row.deep, static_cast<uint32_t>(row.width * 7 + row.height));
    for (int level = -1; level <= 9; ++level) {
      SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + (row.deep ? " 16-bit" : " 8-bit") +
                   ", level " + std::to_string(level));
      WriteSettings settings;
      settings.pngCompression = level;
      WrittenBothWaysAndReadBack(world, settings, dir);
    }
  }
}

// The tool's ramp bent as the effect bends it (red 16 a column, green 16 a row, each shifted along a sine of the
// other's position), whose rows are alike once Up has taken the row above from each.
World BentRamp(A_long width, A_long height) {
  World world(width, height, true);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      const auto clamp = [](double v) { return std::max(0, std::min(PF_MAX_CHAN16, static_cast<int>(v))); };
      tooltest::Set(world, x, y,
                    Pixel{clamp(16 * (x + 20 * std::sin(y / 50.0))), clamp(16 * (y + 10 * std::sin(x / 70.0))),
                          PF_MAX_CHAN16 / 3, PF_MAX_CHAN16});
    }
  }
  return world;
}

World Flat(A_long width, A_long height, bool deep) {
  World world(width, height, deep);
  const int top = deep ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      tooltest::Set(world, x, y, Pixel{top / 5, top / 2, top, top});
    }
  }
  return world;
}

// Each just over 4 MiB of filtered rows: a 16-bit gradient, whose rows go by Up; bands in 8 bits, by the least sum;
// one colour, which deflates hundreds of times over and at the default is left to zlib, libpng's file byte for
// byte; and rows so long that the rules are tried on the whole picture, in storage of its own. At every level each
// reads back exactly, is the same written over the world, and is no larger than libpng's file.
TEST(PngEncode, LargePicturesAtEveryLevelAreNoLargerThanLibpngs) {
  tooltest::ScratchDir dir;
  struct Picture {
    const char* name;
    World world;
    int upRows;  // rows filtered by Up at the default level, or -1 for any number
    bool libpngs = false;  // libpng's file itself at the default level
  };
  const Picture pictures[] = {{"bent 16-bit ramp", BentRamp(1024, 520), 520},
                              {"8-bit bands", Banded(1100, 1000, false, 5), -1},
                              {"one 16-bit colour", Flat(1024, 520, true), -1, true},
                              {"bent ramp 16 rows high, all tried", BentRamp(32768, 16), -1}};
  for (const Picture& picture : pictures) {
    const World& world = picture.world;
    const size_t rowBytes = static_cast<size_t>(world.width()) * (world.deep() ? 8 : 4);
    ASSERT_GT((rowBytes + 1) * static_cast<size_t>(world.height()), size_t{4} << 20) << picture.name;
    for (int level = -1; level <= 9; ++level) {
      SCOPED_TRACE(std::string(picture.name) + ", level " + std::to_string(level));
      WriteSettings settings;
      settings.pngCompression = level;
      const std::string file = WrittenBothWaysAndReadBack(world, settings, dir);
      const std::string libpng =
          Written([&](std::FILE* f) { skarveltool::WritePngThroughLibpng(f, world, "libpng.png", settings); });
      EXPECT_LE(file.size(), libpng.size());
      if (picture.libpngs && level == -1) {
        EXPECT_TRUE(file == libpng) << file.size() << " bytes against libpng's " << libpng.size();
      }
      if (level == -1 && picture.upRows >= 0) {
        EXPECT_EQ(FilterCounts(file, rowBytes, static_cast<size_t>(world.height()))[2], picture.upRows);
      }
    }
  }
}

// Large enough to be compressed in pieces: the same file on one thread and on several, read back exactly, and no
// larger than libpng's.
TEST(PngEncode, PicturesInPiecesAreTheSameFileOnAnyNumberOfThreads) {
  tooltest::ScratchDir dir;
  struct Picture {
    const char* name;
    World world;
  };
  const Picture pictures[] = {{"bent 16-bit ramp", BentRamp(2048, 1600)}, {"8-bit bands", Banded(4100, 1100, false, 9)}};
  effecthost::WorkerPool pool(4);
  for (const Picture& picture : pictures) {
    for (const int level : {-1, 4}) {
      SCOPED_TRACE(std::string(picture.name) + ", level " + std::to_string(level));
      WriteSettings settings;
      settings.pngCompression = level;
      const std::string alone = WrittenBothWaysAndReadBack(picture.world, settings, dir);
      settings.pool = &pool;
      const std::string shared = WrittenBothWaysAndReadBack(picture.world, settings, dir);
      EXPECT_TRUE(shared == alone) << "on four threads the file differs";
      const std::string libpng =
          Written([&](std::FILE* f) { skarveltool::WritePngThroughLibpng(f, picture.world, "libpng.png", settings); });
      EXPECT_LE(alone.size(), libpng.size());
    }
  }
}

#if defined(SKARVEL_HAVE_LIBDEFLATE)
// Frames of 16 MiB or more of filtered rows (a type byte and the row's samples) go in pieces at the levels
// libdeflate takes; a sequence keeps fewer of them in flight.
TEST(PngEncode, FramesOfSixteenMibOrMoreGoInPieces) {
  struct Case {
    A_long width, height;
    bool deep;
    int level;
    bool throughZlib;
    bool inPieces;
  };
  const Case cases[] = {
      {3840, 2160, true, -1, false, true},   // 66 MB
      {3840, 2160, false, -1, false, true},  // 33 MB
      {1920, 1080, true, -1, false, false},  // 1080 x 15361 bytes, just under 16 MiB
      {1024, 2048, true, -1, false, true},   // 2048 x 8193 bytes, just over
      {3840, 2160, true, 0, false, false},   // stored, not compressed
      {3840, 2160, true, 1, false, false},   // a level zlib keeps
      {3840, 2160, true, -1, true, false},   // zlib asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.deep ? " 16-bit" : " 8-bit") +
                 ", level " + std::to_string(c.level) + (c.throughZlib ? ", zlib" : ""));
    WriteSettings settings;
    settings.pngCompression = c.level;
    settings.pngThroughZlib = c.throughZlib;
    EXPECT_EQ(skarveltool::PngInPieces(c.width, c.height, c.deep, settings), c.inPieces);
  }
}
#endif

}  // namespace
