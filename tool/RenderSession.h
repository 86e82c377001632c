// One effect instance rendering frames as a host would: the input world made once, the settings and animated
// parameters of the command line, and the time each render command takes.
#pragma once

#include <cstdint>

#include "Host.h"
#include "Module.h"
#include "Options.h"
#include "World.h"

namespace skarveltool {

struct FrameResult {
  PF_Err err = PF_Err_NONE;
  double seconds = 0.0;  // around the render command alone
  int64_t pixels = 0;    // in the output's extent
};

class RenderSession {
 public:
  // input is the world the host hands over (already downsampled); fullWidth and fullHeight are the layer's size
  // at full resolution, of which point defaults are percentages.
  RenderSession(const effecthost::Module& module, const RenderOptions& options, effecthost::World input,
                int32_t fullWidth, int32_t fullHeight);
  // The same rendering on pool, which must outlive the session.
  RenderSession(const effecthost::Module& module, effecthost::WorkerPool& pool, const RenderOptions& options,
                effecthost::World input, int32_t fullWidth, int32_t fullHeight);

  // Global setup and parameter setup, as a host does once per effect instance.
  PF_Err SetUp();
  // Renders frame into output, which must be empty, as a host hands it over, and of the input's size and depth.
  FrameResult Render(long frame, effecthost::World& output);

  const effecthost::World& input() const { return input_; }
  effecthost::Host& host() { return host_; }

 private:
  void Configure(const RenderOptions& options, int32_t fullWidth, int32_t fullHeight);

  effecthost::Host host_;
  effecthost::World input_;
  PF_LRect extent_;
  Rational fps_;
};

// A "VALUE@FRAME" list as the host's track of times, at fps.den time units per frame.
effecthost::Track TrackOf(const std::vector<SliderKey>& keys, const Rational& fps);
effecthost::PointValue PointOf(const std::vector<PointKey>& keys, const Rational& fps);

}  // namespace skarveltool
