/*
 * Fills a world from a RowSource, rescaling samples from 0..maxval to the world's channel range
 * and averaging blocks when the factors call for it. LoadWorld makes the world at the downsampled
 * size and passes it to LoadInto, which picks the pixel type by the world's depth and runs the
 * Load template. Load then converts sample by sample when nothing is scaled, on the pool if the
 * source can make any row, and otherwise sums blocks on the calling thread. The sequential paths
 * take rows in ReadRow's order, so the source must still stand at its first row.
 */
#include "Downsample.h"

#include <algorithm>
#include <new>
#include <vector>

namespace skarveltool {

namespace {

// Left without a body: only the two specialisations below can be used, and the pixel type has to
// match the world's depth.
template <class Pixel>
Pixel* RowOf(effecthost::World& world, A_long y);
template <>
PF_Pixel8* RowOf<PF_Pixel8>(effecthost::World& world, A_long y) {
  return world.Row8(y);
}
template <>
PF_Pixel16* RowOf<PF_Pixel16>(effecthost::World& world, A_long y) {
  return world.Row16(y);
}

template <class Pixel>
void Load(RowSource& source, int32_t factorX, int32_t factorY, effecthost::World& world, effecthost::WorkerPool* pool) {
  using Channel = decltype(Pixel::alpha);
  const ImageHeader& header = source.header();
  const uint64_t worldMax = sizeof(Channel) == 2 ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
  const uint64_t fileMax = header.maxval;
  const size_t fileWidth = static_cast<size_t>(header.width);
  const size_t worldWidth = static_cast<size_t>(world.width());
  std::vector<uint16_t> row(fileWidth * 4);
  // Per world pixel of the current world row: sums of red, green, blue, alpha.
  std::vector<uint64_t> sums(worldWidth * 4);

  // Unscaled, each sample maps on its own: a table of the same rounding spares a 64-bit division per sample.
  if (factorX == 1 && factorY == 1 && header.width == world.width() && header.height == world.height()) {
    // The added fileMax / 2 makes the integer division round to nearest. With maxval 255 and a
    // 16-bit world, sample 128 gives (128 * 32768 + 127) / 255 = 16448.
    std::vector<Channel> table(fileMax + 1);
    for (uint64_t v = 0; v <= fileMax; ++v) {
      table[v] = static_cast<Channel>((v * worldMax + fileMax / 2) / fileMax);
    }
    // The table ends at maxval, so a larger sample is computed rather than read past its end.
    const auto scale = [&](uint16_t s) {
      return s <= fileMax ? table[s] : static_cast<Channel>((s * worldMax + fileMax / 2) / fileMax);
    };
    // Each row read and every sample converted; inlined per conversion, so each loop stays straight-line.
    const auto convertRow = [&](const uint16_t* samples, A_long wy, auto convert) {
      Pixel* out = RowOf<Pixel>(world, wy);
      for (size_t x = 0; x < worldWidth; ++x) {
        const uint16_t* sample = &samples[x * 4];
        out[x].red = convert(sample[0]);
        out[x].green = convert(sample[1]);
        out[x].blue = convert(sample[2]);
        out[x].alpha = convert(sample[3]);
      }
    };
    const auto convertRows = [&](auto convert) {
      // A source that makes any row is loaded on the pool's threads, each writing (and so first touching) the
      // world rows it makes.
      if (pool != nullptr && source.MakesAnyRow()) {
        const bool ran = pool->ForEachBand(0, world.height(), pool->threads(), [&](int64_t top, int64_t bottom) {
          world.FillPadding(static_cast<A_long>(top), static_cast<A_long>(bottom));
          // Bands run at the same time, so each has its own buffer; the shared row would be
          // overwritten by other threads.
          std::vector<uint16_t> band(fileWidth * 4);
          for (int64_t wy = top; wy < bottom; ++wy) {
            source.MakeRow(static_cast<int32_t>(wy), band.data());
            convertRow(band.data(), static_cast<A_long>(wy), convert);
          }
        });
        // Without this, a load that did not run would return as if the world had been filled.
        if (!ran) {
          throw std::bad_alloc();
        }
        return;
      }
      world.FillPadding(0, world.height());
      for (A_long wy = 0; wy < world.height(); ++wy) {
        source.ReadRow(row.data());
        convertRow(row.data(), wy, convert);
      }
    };
    if (fileMax == worldMax) {
      // The world's own range, as PAM files of 16-bit worlds and the patterns hold it: samples pass unchanged.
      convertRows([&](uint16_t v) { return static_cast<Channel>(v <= fileMax ? v : scale(v)); });
    } else {
      convertRows(scale);
    }
    return;
  }
  world.FillPadding(0, world.height());
  for (A_long wy = 0; wy < world.height(); ++wy) {
    const int32_t top = wy * factorY;
    // The last block may be cut: a height of 10 at factor 4 gives three world rows, of 4, 4 and 2
    // file rows. This counts on the world having the downsampled size, which keeps rows at 1 or
    // more.
    const int32_t rows = std::min(factorY, header.height - top);
    std::fill(sums.begin(), sums.end(), uint64_t{0});
    for (int32_t r = 0; r < rows; ++r) {
      source.ReadRow(row.data());
      for (size_t x = 0; x < fileWidth; ++x) {
        uint64_t* sum = &sums[(x / static_cast<size_t>(factorX)) * 4];
        const uint16_t* sample = &row[x * 4];
        sum[0] += sample[0];
        sum[1] += sample[1];
        sum[2] += sample[2];
        sum[3] += sample[3];
      }
    }
    Pixel* out = RowOf<Pixel>(world, wy);
    for (size_t wx = 0; wx < worldWidth; ++wx) {
      const size_t left = wx * static_cast<size_t>(factorX);
      const uint64_t columns = std::min<uint64_t>(static_cast<uint64_t>(factorX), fileWidth - left);
      // Averaging and rescaling share one division, so rounding happens once. A full 2 x 2 block
      // of 10, 20, 30 and 41 at maxval 255 has sum 101 and divisor 1020; in an 8-bit world that
      // gives (101 * 255 + 510) / 1020 = 25.
      const uint64_t divisor = fileMax * columns * static_cast<uint64_t>(rows);
      const uint64_t* sum = &sums[wx * 4];
      auto scale = [&](uint64_t s) { return static_cast<Channel>((s * worldMax + divisor / 2) / divisor); };
      // Each channel is averaged on its own; colours are not weighted by alpha.
      out[wx].red = scale(sum[0]);
      out[wx].green = scale(sum[1]);
      out[wx].blue = scale(sum[2]);
      out[wx].alpha = scale(sum[3]);
    }
  }
}

}  // namespace

effecthost::World LoadWorld(RowSource& source, int32_t factorX, int32_t factorY, bool deep) {
  const ImageHeader& header = source.header();
  effecthost::World world(DownsampledSize(header.width, factorX), DownsampledSize(header.height, factorY), deep);
  LoadInto(source, factorX, factorY, world);
  return world;
}

void LoadInto(RowSource& source, int32_t factorX, int32_t factorY, effecthost::World& world,
              effecthost::WorkerPool* pool) {
  if (world.deep()) {
    Load<PF_Pixel16>(source, factorX, factorY, world, pool);
  } else {
    Load<PF_Pixel8>(source, factorX, factorY, world, pool);
  }
}

}  // namespace skarveltool
