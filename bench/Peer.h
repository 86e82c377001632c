// The peer the effect is measured against: OpenCV's bilinear remap through a map of the opening's source positions.
#pragma once

#include <opencv2/core.hpp>

#include "World.h"

namespace skarvelbench {

// Where the effect samples each pixel at the default points (a quarter and three quarters across, half height),
// full resolution; pixels it copies or makes transparent map to themselves.
struct OpeningMap {
  cv::Mat x;  // CV_32FC1, source column per pixel
  cv::Mat y;  // CV_32FC1, source row per pixel
};
OpeningMap BuildOpeningMap(int width, int height, double slider);
// The same into a map made before, in row bands on as many threads as OpenCV is set to: what a warp whose points
// or slider move must do every frame.
void BuildOpeningMap(OpeningMap& map, int width, int height, double slider);

// A header over the world's pixels: no copy.
cv::Mat MatOver(effecthost::World& world);

// One warp of the whole frame, on as many threads as OpenCV is set to.
void Remap(const cv::Mat& input, cv::Mat& output, const OpeningMap& map);

}  // namespace skarvelbench
