// The peer the effect is measured against: OpenCV's bilinear remap through a map of the opening's source positions.
#pragma once

#include <opencv2/core.hpp>

#include "World.h"

namespace skarvelbench {

// Where the effect samples each pixel at the default points (a quarter and three quarters across, half height),
// full resolution; pixels it copies or makes transparent map to themselves.
struct OpeningMap {
  cv::Mat x;  // CV_32FC1, source column per pixel; empty where the map is fixed-point
  cv::Mat y;  // CV_32FC1, source row per pixel
  // The same in remap's own fixed-point form (convertMaps' CV_16SC2 whole pixels and CV_16UC1 fraction table
  // indices), which remap otherwise works out from the float maps block by block; empty where not asked for.
  cv::Mat xy;
  cv::Mat fraction;
};
OpeningMap BuildOpeningMap(int width, int height, double slider, bool fixedPoint);
// The same into a map made before, in row bands on as many threads as OpenCV is set to, in float or, where
// fixedPoint says, in the fixed-point form alone, a few float rows at a time converted while in cache: what a warp
// whose points or slider move must do every frame.
void BuildOpeningMap(OpeningMap& map, int width, int height, double slider, bool fixedPoint);

// A header over the world's pixels: no copy.
cv::Mat MatOver(effecthost::World& world);

// One warp of the whole frame, on as many threads as OpenCV is set to, through the fixed-point map where it has one.
void Remap(const cv::Mat& input, cv::Mat& output, const OpeningMap& map);

}  // namespace skarvelbench
