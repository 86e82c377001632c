#include "Peer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace skarvelbench {

namespace {

double Smooth(double t) { return t <= 0.0 ? 0.0 : t >= 1.0 ? 1.0 : (3.0 - 2.0 * t) * t * t; }

}  // namespace

// The opening's geometry worked independently of the module, in the same steps, so the peer fetches from the
// same places as the effect.
void BuildOpeningMap(OpeningMap& map, int width, int height, double slider, bool fixedPoint) {
  const double ax = 0.25 * width;
  const double ay = 0.5 * height;
  const double bx = 0.75 * width;
  const double by = 0.5 * height;
  const double amount = slider * 0.005;
  const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  const double dirX = (bx - ax) / length;
  const double dirY = (by - ay) / length;

  // The fixed-point form is made from float rows a few at a time, kept in cache, with no float map in memory.
  constexpr int kChunk = 8;
  if (fixedPoint) {
    map.xy.create(height, width, CV_16SC2);
    map.fraction.create(height, width, CV_16UC1);
  } else {
    map.x.create(height, width, CV_32FC1);
    map.y.create(height, width, CV_32FC1);
  }
  const auto mapRow = [&](int y, float* mapX, float* mapY) {
    for (int x = 0; x < width; ++x) {
      mapX[x] = static_cast<float>(x);
      mapY[x] = static_cast<float>(y);
      const double rx = x - ax;
      const double ry = y - ay;
      const double s = (dirX * rx + dirY * ry) / length;
      const double across = (dirX * ry - dirY * rx) / length;
      const double n = std::fabs(across);
      if (s <= 0.0 || s >= 1.0 || n >= 1.0) {
        continue;
      }
      const double m = 2.0 * s > 1.0 ? 2.0 - 2.0 * s : 2.0 * s;
      const double v = Smooth(m) * Smooth(1.0 - n);
      if (v * amount >= n) {
        continue;
      }
      const double shift = v * length * amount * (across < 0.0 ? -1.0 : 1.0);
      // The effect hands the sampler 16.16 positions, truncated.
      mapX[x] = static_cast<float>(std::trunc((x + shift * dirY) * 65536.0) / 65536.0);
      mapY[x] = static_cast<float>(std::trunc((y - shift * dirX) * 65536.0) / 65536.0);
    }
  };
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
    if (!fixedPoint) {
      for (int y = rows.start; y < rows.end; ++y) {
        mapRow(y, map.x.ptr<float>(y), map.y.ptr<float>(y));
      }
      return;
    }
    cv::Mat chunkX(kChunk, width, CV_32FC1);
    cv::Mat chunkY(kChunk, width, CV_32FC1);
    for (int top = rows.start; top < rows.end; top += kChunk) {
      const int count = std::min(kChunk, rows.end - top);
      for (int i = 0; i < count; ++i) {
        mapRow(top + i, chunkX.ptr<float>(i), chunkY.ptr<float>(i));
      }
      // Into the chunk's rows of the maps made above: a view of the right size and type is written in place.
      cv::Mat xy = map.xy.rowRange(top, top + count);
      cv::Mat fraction = map.fraction.rowRange(top, top + count);
      cv::convertMaps(chunkX.rowRange(0, count), chunkY.rowRange(0, count), xy, fraction, CV_16SC2);
    }
  });
}

OpeningMap BuildOpeningMap(int width, int height, double slider, bool fixedPoint) {
  OpeningMap map;
  BuildOpeningMap(map, width, height, slider, fixedPoint);
  return map;
}

cv::Mat MatOver(effecthost::World& world) {
  PF_EffectWorld& w = world.world();
  // The Mat doesn't own the pixels: the world must outlive it.
  return cv::Mat(w.height, w.width, world.deep() ? CV_16UC4 : CV_8UC4, w.data, static_cast<size_t>(w.rowbytes));
}

void Remap(const cv::Mat& input, cv::Mat& output, const OpeningMap& map) {
  if (!map.xy.empty()) {
    cv::remap(input, output, map.xy, map.fraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  } else {
    cv::remap(input, output, map.x, map.y, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  }
}

}  // namespace skarvelbench
