// The built-in pictures, row by row as the tool reads them: pinned by a hash of every sample, so a faster way of
// making them cannot change what renders and the README's pictures start from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Downsample.h"
#include "Patterns.h"
#include "WorkerPool.h"

namespace {

uint64_t HashOf(skarveltool::Pattern pattern, int32_t width, int32_t height) {
  const auto source = skarveltool::MakePattern(pattern, width, height);
  std::vector<uint16_t> row(static_cast<size_t>(width) * 4);
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over the samples' bytes
  for (int32_t y = 0; y < height; ++y) {
    source->ReadRow(row.data());
    for (const uint16_t s : row) {
      for (const uint16_t byte : {static_cast<uint16_t>(s & 0xFF), static_cast<uint16_t>(s >> 8)}) {
        hash = (hash ^ byte) * 1099511628211ull;
      }
    }
  }
  return hash;
}

TEST(Patterns, EverySampleStaysAsItWas) {
  struct Row {
    skarveltool::Pattern pattern;
    int32_t width, height;
    uint64_t hash;
  };
  const Row rows[] = {
      {skarveltool::Pattern::kGrid, 1000, 500, 3415521817931190067ull},
      {skarveltool::Pattern::kGrid, 37, 11, 12698667105684400741ull},
      {skarveltool::Pattern::kGrid, 1, 1, 13763732705237181689ull},
      {skarveltool::Pattern::kGrid, 7, 300, 10045729353067436686ull},
      {skarveltool::Pattern::kRamp, 1000, 500, 1372022733377867907ull},
      {skarveltool::Pattern::kRamp, 2049, 3, 16328936104060883187ull},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(HashOf(row.pattern, row.width, row.height), row.hash)
        << (row.pattern == skarveltool::Pattern::kGrid ? "grid " : "ramp ") << row.width << "x" << row.height;
  }
}

// Loaded on a pool's threads, each making its own rows, a pattern's world holds what row-by-row reading gives, in
// either depth and with more threads than rows; into a world made with its padding unfilled, the padding too.
TEST(Patterns, LoadedOnAPoolAsRowByRow) {
  struct Row {
    skarveltool::Pattern pattern;
    int32_t width, height;
    bool deep;
  };
  const Row rows[] = {{skarveltool::Pattern::kGrid, 640, 360, false},
                      {skarveltool::Pattern::kRamp, 640, 360, true},
                      {skarveltool::Pattern::kRamp, 33, 3, false},
                      {skarveltool::Pattern::kGrid, 5, 2, true}};
  effecthost::WorkerPool pool(4);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    const auto serial = skarveltool::MakePattern(row.pattern, row.width, row.height);
    const auto parallel = skarveltool::MakePattern(row.pattern, row.width, row.height);
    effecthost::World one(row.width, row.height, row.deep);
    effecthost::World many(row.width, row.height, row.deep, effecthost::World::kDefaultPadPixels,
                           effecthost::World::Padding::kUnfilled);
    effecthost::World alone(row.width, row.height, row.deep, effecthost::World::kDefaultPadPixels,
                            effecthost::World::Padding::kUnfilled);
    skarveltool::LoadInto(*serial, 1, 1, one);
    skarveltool::LoadInto(*parallel, 1, 1, many, &pool);
    skarveltool::LoadInto(*skarveltool::MakePattern(row.pattern, row.width, row.height), 1, 1, alone);
    EXPECT_EQ(many.bytes(), one.bytes());
    EXPECT_EQ(alone.bytes(), one.bytes());
  }
}

}  // namespace
