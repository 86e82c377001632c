// One frei0r instance: the effect set up once with a host of its own, and one render command per frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "FilterParams.h"
#include "Host.h"
#include "Module.h"
#include "RowsTally.h"
#include "WorkerPool.h"
#include "World.h"

namespace skarvelfrei0r {

class FilterInstance {
 public:
  FilterInstance(unsigned width, unsigned height);
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  void SetParam(FilterParam index, double value);
  double Param(FilterParam index) const { return values_[index]; }

  // Renders in into out, both width x height RGBA pixels (they may be the same frame). A frame that cannot be
  // rendered passes through unchanged, and the first such frame of the instance prints one line on stderr.
  void Update(const uint32_t* in, uint32_t* out) noexcept;

 private:
  PF_Err Render(const uint32_t* in, uint32_t* out);
  // The host's report of a finished band of output rows, converted into the frame by the thread that rendered them.
  static void ConvertRows(void* context, const PF_EffectWorld& output, const PF_Rect& band) noexcept;
  void ApplyParams();
  void PassThrough(const uint32_t* in, uint32_t* out) const;
  void ReportOnce(const char* why);

  unsigned width_;
  unsigned height_;
  bool sizeFits_;  // within what the host library renders
  std::unique_ptr<effecthost::Module> module_;
  // The threads of every instance in the process, for the conversions and the render alike; joined when the last
  // instance goes.
  std::shared_ptr<effecthost::WorkerPool> pool_;
  effecthost::Host host_;
  PF_Err setupErr_ = PF_Err_NONE;
  // Made on the first frame, reused for every frame after it; both or neither, so that a frame whose output world
  // could not be had leaves nothing half made for the next to render into.
  std::optional<effecthost::World> input_;
  std::optional<effecthost::World> output_;
  // The frame the render's rows go to, and which of its rows have had theirs.
  uint32_t* frameOut_ = nullptr;
  effecthost::RowsTally rowsConverted_;
  std::array<double, kParamCount> values_{};
  bool valuesChanged_ = true;
  bool reported_ = false;
};

}  // namespace skarvelfrei0r
