/*
 * Feeds one input world and the command line's settings to the host and runs the effect on it
 * frame by frame. The constructors configure the host, SetUp must then succeed before the first
 * Render, and each Render sets the frame's time before calling the module. Keyframes and frame
 * times are both frame x fps.den, so a key falls exactly on its frame.
 */
#include "RenderSession.h"

#include <chrono>

#include "RefusedCalls.h"
#include "render/ParamIndices.h"

namespace skarveltool {

// At 30000/1001 frames per second a key at frame 10 lands at time 10010, on a scale of 30000 units
// per second.
effecthost::Track TrackOf(const std::vector<SliderKey>& keys, const Rational& fps) {
  std::vector<effecthost::Keyframe> track;
  for (const SliderKey& key : keys) {
    track.push_back({static_cast<A_long>(key.frame * fps.den), key.value});
  }
  return effecthost::Track(std::move(track));
}

// Both tracks get the same times, one key each per point, so x and y are animated side by side.
effecthost::PointValue PointOf(const std::vector<PointKey>& keys, const Rational& fps) {
  std::vector<effecthost::Keyframe> xs, ys;
  for (const PointKey& key : keys) {
    xs.push_back({static_cast<A_long>(key.frame * fps.den), key.x});
    ys.push_back({static_cast<A_long>(key.frame * fps.den), key.y});
  }
  return effecthost::PointValue{effecthost::Track(std::move(xs)), effecthost::Track(std::move(ys))};
}

// extent_ reads the member input_, since the parameter has been moved from; this relies on input_
// being declared before it. fps_ is set before Configure, which needs it for the tracks.
RenderSession::RenderSession(const effecthost::Module& module, const RenderOptions& options, effecthost::World input,
                             int32_t fullWidth, int32_t fullHeight)
    : host_(module),
      input_(std::move(input)),
      extent_(options.hasExtent ? options.extent : PF_LRect{0, 0, input_.width(), input_.height()}),
      fps_(options.fps) {
  Configure(options, fullWidth, fullHeight);
}

RenderSession::RenderSession(const effecthost::Module& module, effecthost::WorkerPool& pool,
                             const RenderOptions& options, effecthost::World input, int32_t fullWidth,
                             int32_t fullHeight)
    : host_(module, pool),
      input_(std::move(input)),
      extent_(options.hasExtent ? options.extent : PF_LRect{0, 0, input_.width(), input_.height()}),
      fps_(options.fps) {
  Configure(options, fullWidth, fullHeight);
}

void RenderSession::Configure(const RenderOptions& options, int32_t fullWidth, int32_t fullHeight) {
  host_.SetQuality(options.highQuality);
  host_.SetChannelAverage(options.channelAverage);
  host_.SetDownsample(PF_RationalScale{1, static_cast<A_u_long>(options.downsampleX)},
                      PF_RationalScale{1, static_cast<A_u_long>(options.downsampleY)});
  host_.SetPixelAspect(
      PF_RationalScale{static_cast<A_long>(options.pixelAspect.num), static_cast<A_u_long>(options.pixelAspect.den)});
  // The full size, although input_ may be downsampled: default points are percentages of the
  // layer.
  host_.SetLayerSize(fullWidth, fullHeight);
  // 0 leaves the host's own thread count, and the empty lists below leave the parameters'
  // defaults.
  if (options.threads > 0) {
    host_.SetThreads(options.threads);
  }
  if (!options.pointA.empty()) {
    host_.SetPoint(PARAM_POINT_A, PointOf(options.pointA, fps_));
  }
  if (!options.pointB.empty()) {
    host_.SetPoint(PARAM_POINT_B, PointOf(options.pointB, fps_));
  }
  if (!options.amount.empty()) {
    host_.SetSlider(PARAM_AMOUNT, TrackOf(options.amount, fps_));
  }
}

PF_Err RenderSession::SetUp() {
  PF_Err err = host_.GlobalSetup();
  if (err == PF_Err_NONE) {
    err = host_.ParamsSetup();
  }
  // The module's own error takes precedence; a refused call turns only an apparent success into a
  // failure.
  return err == PF_Err_NONE && effecthost::AnyRefusedCall(host_) ? PF_Err_INVALID_CALLBACK : err;
}

FrameResult RenderSession::Render(long frame, effecthost::World& output) {
  output.SetExtent(extent_);
  // Time, step and scale: at 24/1, frame 48 is 48 units in steps of 1 at 24 per second, or 2
  // seconds.
  host_.SetTime(static_cast<A_long>(frame * fps_.den), static_cast<A_long>(fps_.den), static_cast<A_u_long>(fps_.num));
  FrameResult result;
  const auto start = std::chrono::steady_clock::now();
  result.err = host_.Render(input_, output);
  // A slot the effect has no business calling answered it with an error; a module that went on regardless still fails.
  if (result.err == PF_Err_NONE && effecthost::AnyRefusedCall(host_)) {
    result.err = PF_Err_INVALID_CALLBACK;
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Widened before multiplying: 100000 x 50000 pixels would overflow 32 bits.
  result.pixels = int64_t{extent_.right - extent_.left} * (extent_.bottom - extent_.top);
  return result;
}

}  // namespace skarveltool
