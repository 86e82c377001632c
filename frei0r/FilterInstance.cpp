#include "FilterInstance.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "ErrorNames.h"
#include "LinkedEffect.h"
#include "PixelOrder.h"
#include "WorkerPool.h"
#include "render/ParamIndices.h"

namespace skarvelfrei0r {

namespace {

bool SizeFits(unsigned width, unsigned height) {
  return width >= 1 && height >= 1 && width <= static_cast<unsigned>(effecthost::kMaxWorldSide) &&
         height <= static_cast<unsigned>(effecthost::kMaxWorldSide) &&
         int64_t{width} * int64_t{height} <= effecthost::kMaxWorldPixels;
}

std::shared_ptr<effecthost::WorkerPool> SharedPool() {
  std::shared_ptr<effecthost::WorkerPool> pool = effecthost::SharedWorkerPool();
  if (pool == nullptr) {
    throw std::bad_alloc();
  }
  return pool;
}

}  // namespace

FilterInstance::FilterInstance(unsigned width, unsigned height)
    : width_(width),
      height_(height),
      sizeFits_(SizeFits(width, height)),
      module_(effecthost::Module::Linked("skarvel.so", MainEntry, PluginDataEntryFunction2)),
      pool_(SharedPool()),
      host_(*module_, *pool_) {
  for (int i = 0; i < kParamCount; ++i) {
    values_[static_cast<size_t>(i)] = InfoOf(static_cast<FilterParam>(i)).dephault;
  }
  setupErr_ = host_.GlobalSetup();
  if (setupErr_ == PF_Err_NONE) {
    setupErr_ = host_.ParamsSetup();
  }
}

void FilterInstance::SetParam(FilterParam index, double value) {
  const double kept = Sanitized(index, value);
  if (kept != values_[index]) {
    values_[index] = kept;
    valuesChanged_ = true;
  }
}

void FilterInstance::ApplyParams() {
  if (!valuesChanged_) {
    return;
  }
  // A fraction of the frame's size is layer pixels, as skarvel-host --point-a takes them.
  const double w = width_;
  const double h = height_;
  host_.SetPoint(PARAM_POINT_A, values_[kPointAX] * w, values_[kPointAY] * h);
  host_.SetPoint(PARAM_POINT_B, values_[kPointBX] * w, values_[kPointBY] * h);
  host_.SetSlider(PARAM_AMOUNT, values_[kAmount] * kSliderMax);
  host_.SetQuality(values_[kHighQuality] != 0.0);
  valuesChanged_ = false;
}

PF_Err FilterInstance::Render(const uint32_t* in, uint32_t* out) {
  if (setupErr_ != PF_Err_NONE) {
    return setupErr_;
  }
  if (!input_ || !output_) {
    const auto w = static_cast<A_long>(width_);
    const auto h = static_cast<A_long>(height_);
    // Rows without padding: the conversions read and write them as frei0r's frames lay them.
    effecthost::World input(w, h, false, 0);
    effecthost::World output(w, h, false, 0);
    input_.emplace(std::move(input));
    output_.emplace(std::move(output));
  }
  ApplyParams();
  const auto rows = static_cast<A_long>(height_);
  const int threads = host_.threads();
  pool_->ForEachBand(0, rows, threads, [&](int64_t top, int64_t bottom) {
    RgbaRowsToWorld(in, input_->world(), static_cast<A_long>(top), static_cast<A_long>(bottom));
  });

  frameOut_ = out;
  rowsConverted_.Reset(rows);
  const int copies = host_.counters.copies.load();
  const effecthost::RowsDone rowsDone{&FilterInstance::ConvertRows, this};
  const PF_Err err = host_.Render(*input_, *output_, &rowsDone);
  const bool anyConverted = rowsConverted_.any();
  if (err != PF_Err_NONE) {
    // Rows already in the frame, which may be the input itself, are put back as they came in.
    if (anyConverted) {
      pool_->ForEachBand(0, rows, threads, [&](int64_t top, int64_t bottom) {
        WorldRowsToRgba(input_->world(), out, static_cast<A_long>(top), static_cast<A_long>(bottom));
      });
    }
    return err;
  }
  // Every row converted once as the render's iterate finished it, and nothing written into the output otherwise:
  // the frame is complete. An effect that copies, or goes over rows twice, has its whole output converted here.
  const bool complete = rowsConverted_.EachOnce(rows) && host_.counters.copies.load() == copies;
  if (!complete) {
    pool_->ForEachBand(0, rows, threads, [&](int64_t top, int64_t bottom) {
      WorldRowsToRgba(output_->world(), out, static_cast<A_long>(top), static_cast<A_long>(bottom));
    });
  }
  return PF_Err_NONE;
}

void FilterInstance::ConvertRows(void* context, const PF_EffectWorld& output, const PF_Rect& band) noexcept {
  auto* self = static_cast<FilterInstance*>(context);
  // A band narrower than the frame is left to the pass after the render.
  if (band.left != 0 || band.right != output.width) {
    return;
  }
  WorldRowsToRgba(output, self->frameOut_, band.top, band.bottom);
  self->rowsConverted_.Mark(band.top, band.bottom);
}

void FilterInstance::Update(const uint32_t* in, uint32_t* out) noexcept {
  if (in == nullptr || out == nullptr) {
    return;
  }
  try {
    std::string why;
    if (!sizeFits_) {
      why = "cannot render frames of " + std::to_string(width_) + "x" + std::to_string(height_) + " (1 to " +
            std::to_string(effecthost::kMaxWorldSide) + " pixels a side, at most " +
            std::to_string(effecthost::kMaxWorldPixels) + " in all)";
    } else if (const PF_Err err = Render(in, out); err != PF_Err_NONE) {
      why = "render failed with " + effecthost::DescribeError(err);
    } else {
      return;
    }
    ReportOnce(why.c_str());
  } catch (const std::bad_alloc&) {
    ReportOnce("render failed with PF_Err_OUT_OF_MEMORY (4)");
  } catch (...) {
    ReportOnce("render failed");
  }
  PassThrough(in, out);
}

void FilterInstance::PassThrough(const uint32_t* in, uint32_t* out) const {
  if (in == out) {
    return;
  }
  // Sizes beyond the library's are passed through too, as long as the byte count can be expressed.
  const uint64_t pixels = uint64_t{width_} * uint64_t{height_};
  if (pixels <= SIZE_MAX / sizeof(uint32_t)) {
    std::memmove(out, in, static_cast<size_t>(pixels) * sizeof(uint32_t));
  }
}

void FilterInstance::ReportOnce(const char* why) {
  if (reported_) {
    return;
  }
  reported_ = true;
  std::fprintf(stderr, "skarvel: %s; frames pass through unchanged\n", why);
}

}  // namespace skarvelfrei0r
