// The effect at 4K against the memory floor, the stand-in host's own floor and OpenCV's remap, all in one run; the
// run closes with the table of targets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "FloorPixels.h"
#include "Host.h"
#include "HostCallbacks.h"
#include "Module.h"
#include "Division.h"
#include "Downsample.h"
#include "FfmpegRuns.h"
#include "OfxRender.h"
#include "Patterns.h"
#include "PeakMemory.h"
#include "PngEncode.h"
#include "Peer.h"
#include "Sequences.h"
#include "Targets.h"
#include "World.h"
#include "render/ParamIndices.h"

namespace skarvelbench {

namespace {

using effecthost::Host;
using effecthost::World;

constexpr A_long kWidth = 3840;
constexpr A_long kHeight = 2160;

// What every benchmark shares, made once: unpadded 4K worlds of each depth.
struct Frames {
  const effecthost::Module* module = nullptr;
  World input8{kWidth, kHeight, false, 0};
  World output8{kWidth, kHeight, false, 0};
  World input16{kWidth, kHeight, true, 0};
  World output16{kWidth, kHeight, true, 0};
  World inputFloat{kWidth, kHeight, effecthost::PixelDepth::kFloat, 0};
  World outputFloat{kWidth, kHeight, effecthost::PixelDepth::kFloat, 0};

  World& Input(bool deep) { return deep ? input16 : input8; }
  World& Output(bool deep) { return deep ? output16 : output8; }
};

Frames* gFrames = nullptr;

}  // namespace

// The processor's name as the system gives it.
std::string ProcessorModel() {
  std::FILE* info = std::fopen("/proc/cpuinfo", "r");
  std::string model = "unknown";
  char line[512];
  while (info != nullptr && std::fgets(line, sizeof line, info) != nullptr) {
    const char* colon = std::strchr(line, ':');
    if (std::strncmp(line, "model name", 10) == 0 && colon != nullptr) {
      model = colon + 2;
      model.erase(model.find_last_not_of(" \n") + 1);
      break;
    }
  }
  if (info != nullptr) {
    std::fclose(info);
  }
  return model;
}

namespace {

const char* DepthName(bool deep) { return deep ? "16" : "8"; }
const char* ThreadsName(int threads) { return threads == 1 ? "1t" : "all"; }

void MemcpyFrame(benchmark::State& state, bool deep) {
  World& in = gFrames->Input(deep);
  World& out = gFrames->Output(deep);
  const size_t bytes = in.bytes().size();
  for (auto _ : state) {
    std::memcpy(out.world().data, in.world().data, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The host's iterate over the whole frame with one of the floors' pixel functions, alone; fn8 may be null for a
// 16-bit run.
void IterateOnly(benchmark::State& state, bool deep, int threads, PF_IteratePixel8Func fn8,
                 PF_IteratePixel16Func fn16) {
  Host host(*gFrames->module);
  host.SetThreads(threads);
  World& in = gFrames->Input(deep);
  World& out = gFrames->Output(deep);
  const PF_Rect area{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    const PF_Err err =
        deep ? effecthost::Iterate16Suite()->iterate(&host.inData(), 0, kHeight, &in.world(), &area, nullptr, fn16,
                                                   &out.world())
             : effecthost::Iterate8Suite()->iterate(&host.inData(), 0, kHeight, &in.world(), &area, nullptr, fn8,
                                                  &out.world());
    if (err != PF_Err_NONE) {
      state.SkipWithError("iterate failed");
      break;
    }
  }
}

// In place of the host's samplers: writes the pixel and nothing else, so that a render with it costs what the
// kernel and the iterate cost, as if sampling were free.
PF_Err WriteOnlySample(PF_ProgPtr /*effectRef*/, PF_Fixed x, PF_Fixed y, const PF_SampPB* /*params*/,
                       PF_Pixel8* out) {
  out->alpha = 255;
  out->red = static_cast<A_u_char>(x >> 16);
  out->green = static_cast<A_u_char>(y >> 16);
  out->blue = 0;
  return PF_Err_NONE;
}

PF_Err WriteOnlySample16(PF_ProgPtr /*effectRef*/, PF_Fixed x, PF_Fixed y, const PF_SampPB* /*params*/,
                         PF_Pixel16* out) {
  out->alpha = 32768;
  out->red = static_cast<A_u_short>(x >> 16);
  out->green = static_cast<A_u_short>(y >> 16);
  out->blue = 0;
  return PF_Err_NONE;
}

// The peer: the map of source positions built for the frame, then the remap through it, in either of OpenCV's
// forms: the float map, which remap converts block by block, or each few rows converted to remap's fixed-point form
// (convertMaps) as they are made (fixedPoint). With buildMap false, the remap alone through a fixed-point map made
// at the start.
void PeerRemap(benchmark::State& state, bool deep, int threads, bool buildMap, bool fixedPoint) {
  // 0 runs OpenCV's loops on the calling thread alone.
  cv::setNumThreads(threads == 1 ? 0 : threads);
  const cv::Mat in = MatOver(gFrames->Input(deep));
  cv::Mat out = MatOver(gFrames->Output(deep));
  // A map of its own, made once so that its allocation is not timed.
  OpeningMap map = BuildOpeningMap(kWidth, kHeight, 100, fixedPoint);
  for (auto _ : state) {
    if (buildMap) {
      BuildOpeningMap(map, kWidth, kHeight, 100, fixedPoint);
    }
    Remap(in, out, map);
  }
  cv::setNumThreads(-1);
}

// A frame of the sequences' own picture (the tool's grid in 8 bits, its ramp in 16; slider 100, high quality)
// through the PNG writer into /dev/null, on one thread: what each frame of a PNG sequence costs an encoder,
// nearly all of it the deflate: libdeflate's where it wins, or zlib's throughout.
void PngEncode(benchmark::State& state, bool deep, bool throughZlib) {
#if !defined(SKARVEL_HAVE_PNG)
  state.SkipWithError("built without libpng");
  return;
#endif
  Host host(*gFrames->module);
  host.SetSlider(PARAM_AMOUNT, 100);
  const auto pattern =
      skarveltool::MakePattern(deep ? skarveltool::Pattern::kRamp : skarveltool::Pattern::kGrid, kWidth, kHeight);
  World in = skarveltool::LoadWorld(*pattern, 1, 1, deep);
  World& out = gFrames->Output(deep);
  std::FILE* sink = std::fopen("/dev/null", "wb");
  if (sink == nullptr || host.Render(in, out) != PF_Err_NONE) {
    state.SkipWithError("no frame to encode");
  } else {
    skarveltool::WriteSettings settings;
    settings.pngThroughZlib = throughZlib;
    // As a sequence's encoder writes it: over a padded world it is done with, filled again before each encode.
    World spent(kWidth, kHeight, deep);
    for (auto _ : state) {
      state.PauseTiming();
      for (A_long y = 0; y < kHeight; ++y) {
        std::memcpy(spent.Row8(y), out.Row8(y), static_cast<size_t>(kWidth) * static_cast<size_t>(out.pixelBytes()));
      }
      state.ResumeTiming();
      skarveltool::EncodePngOver(sink, spent, "/dev/null", settings);
    }
  }
  if (sink != nullptr) {
    std::fclose(sink);
  }
}

struct EffectSettings {
  bool deep;
  bool high;
  int threads;
  double slider;
  bool tinyDistance;  // the points 0.0011 apart at the middle of the frame
  bool freeSampling = false;  // the samplers replaced by WriteOnlySample and WriteOnlySample16
  bool floatWorlds = false;   // the float worlds, deep aside
  bool baselineSamplers = false;  // the samplers' baseline version, whatever the processor runs
};

// Full render commands through the module's MainEntry, as the host sends them.
void EffectRender(benchmark::State& state, EffectSettings settings) {
  Host host(*gFrames->module);
  host.SetThreads(settings.threads);
  host.SetQuality(settings.high);
  host.SetSlider(PARAM_AMOUNT, settings.slider);
  if (settings.tinyDistance) {
    host.SetPoint(PARAM_POINT_A, kWidth / 2.0, kHeight / 2.0);
    host.SetPoint(PARAM_POINT_B, kWidth / 2.0 + 0.0011, kHeight / 2.0);
  }
  PF_UtilCallbacks utils = *host.inData().utils;
  if (settings.freeSampling) {
    utils.area_sample = WriteOnlySample;
    utils.area_sample16 = WriteOnlySample16;
    host.inData().utils = &utils;
  }
  if (settings.baselineSamplers) {
    const effecthost::SamplerVersion baseline = effecthost::SamplersFor(SimdLevel::kBaseline);
    utils.area_sample = baseline.area8;
    utils.area_sample16 = baseline.area16;
    host.inData().utils = &utils;
  }
  World& in = settings.floatWorlds ? gFrames->inputFloat : gFrames->Input(settings.deep);
  World& out = settings.floatWorlds ? gFrames->outputFloat : gFrames->Output(settings.deep);
  // The first command sets the effect up; only renders are timed.
  if (host.Render(in, out) != PF_Err_NONE) {
    state.SkipWithError("render failed");
    return;
  }
  for (auto _ : state) {
    if (host.Render(in, out) != PF_Err_NONE) {
      state.SkipWithError("render failed");
      break;
    }
  }
}

void Register(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(fn))->UseRealTime()->Unit(benchmark::kMillisecond);
}

void RegisterAll() {
  const int cores = effecthost::DefaultThreadCount();
  for (const bool deep : {false, true}) {
    const std::string depth = DepthName(deep);
    Register("memcpy/" + depth, [=](benchmark::State& s) { MemcpyFrame(s, deep); });
    Register("png-encode/" + depth + "/1t", [=](benchmark::State& s) { PngEncode(s, deep, false); });
    Register("png-encode-zlib/" + depth + "/1t", [=](benchmark::State& s) { PngEncode(s, deep, true); });
    Register("slider0/" + depth, [=](benchmark::State& s) { EffectRender(s, {deep, true, cores, 0, false}); });
    for (const int threads : {1, cores}) {
      const std::string suffix = depth + "/" + ThreadsName(threads);
      // The harness floor: a pixel function that does nothing but copy, what any effect pays for being called.
      Register("harness/" + suffix, [=](benchmark::State& s) {
        IterateOnly(s, deep, threads, SkarvelBenchCopyPixel8, SkarvelBenchCopyPixel16);
      });
      Register("tiny/" + suffix, [=](benchmark::State& s) { EffectRender(s, {deep, false, threads, 100, true}); });
      // The peer is the faster of the two in this run (main).
      Register("peer-fixed-map/" + suffix, [=](benchmark::State& s) { PeerRemap(s, deep, threads, true, true); });
      Register("peer-float-map/" + suffix, [=](benchmark::State& s) { PeerRemap(s, deep, threads, true, false); });
      Register("remap/" + suffix, [=](benchmark::State& s) { PeerRemap(s, deep, threads, false, true); });
      if (deep) {
        // Pure arithmetic per pixel: how far the machine and the host's iterate scale work that waits on no memory.
        Register("arithmetic/" + suffix, [=](benchmark::State& s) {
          IterateOnly(s, true, threads, nullptr, SkarvelBenchArithmeticPixel16);
        });
      } else if (threads == 1) {
        Register("free-sampling/8/draft/1t",
                 [=](benchmark::State& s) { EffectRender(s, {false, false, 1, 100, false, true}); });
        Register("free-sampling/8/high/1t",
                 [=](benchmark::State& s) { EffectRender(s, {false, true, 1, 100, false, true}); });
        Register("free-sampling/16/draft/1t",
                 [=](benchmark::State& s) { EffectRender(s, {true, false, 1, 100, false, true}); });
      }
      for (const bool high : {false, true}) {
        Register(std::string("effect/") + depth + (high ? "/high/" : "/draft/") + ThreadsName(threads),
                 [=](benchmark::State& s) { EffectRender(s, {deep, high, threads, 100, false}); });
        if (threads == 1) {
          Register(std::string("baseline-samplers/") + depth + (high ? "/high" : "/draft") + "/1t",
                   [=](benchmark::State& s) {
                     EffectRender(s, {deep, high, 1, 100, false, false, false, true});
                   });
        }
        // The float kernel and sampler straight on float worlds, beside the 16-bit render of the same picture.
        if (deep) {
          Register(std::string("effect/float") + (high ? "/high/" : "/draft/") + ThreadsName(threads),
                   [=](benchmark::State& s) {
                     EffectRender(s, {false, high, threads, 100, false, false, true});
                   });
        }
      }
    }
  }
}

}  // namespace

}  // namespace skarvelbench

int main(int argc, char** argv) {
  // Defaults first, so that the same flags on the command line override them. Repetitions interleave in random
  // order, so that a spell of load from elsewhere on the machine falls on every benchmark alike.
  std::vector<std::string> defaults = {"--benchmark_repetitions=9", "--benchmark_report_aggregates_only=true",
                                       "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.2"};
  std::vector<char*> args{argv[0]};
  for (std::string& flag : defaults) {
    args.push_back(flag.data());
  }
  // The sequences run as child processes after the benchmarks: --sequence_runs=N sets how often each command runs
  // (0 skips them); a --benchmark_filter leaves them out unless it names "sequence".
  // The ffmpeg runs come last, the same way: --ffmpeg_runs=N, and a filter must name "ffmpeg".
  skarvelbench::SequenceRun sequences;
  skarvelbench::FfmpegRun ffmpeg;
  bool runSequences = true;
  bool runFfmpeg = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--sequence_runs=", 0) == 0) {
      sequences.repetitions = std::atoi(arg.c_str() + 16);
      runSequences = sequences.repetitions > 0;
      continue;
    }
    if (arg.rfind("--ffmpeg_runs=", 0) == 0) {
      ffmpeg.repetitions = std::atoi(arg.c_str() + 14);
      runFfmpeg = ffmpeg.repetitions > 0;
      continue;
    }
    if (arg.rfind("--benchmark_filter=", 0) == 0) {
      runSequences = runSequences && arg.find("sequence") != std::string::npos;
      runFfmpeg = runFfmpeg && arg.find("ffmpeg") != std::string::npos;
    }
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 2;
  }

  std::string error;
  const auto module = effecthost::Module::Load(effecthost::DefaultModulePath(), &error);
  if (!module) {
    std::fprintf(stderr, "skarvel_bench: %s\n", error.c_str());
    return 1;
  }
  auto frames = std::make_unique<skarvelbench::Frames>();
  frames->module = module.get();
  effecthost::FillPositionRamp(frames->input8);
  effecthost::FillPositionRamp(frames->input16);
  effecthost::FillPositionRamp(frames->inputFloat);
  skarvelbench::gFrames = frames.get();

  skarvelbench::RegisterAll();
  skarvelbench::RegisterDivisions();
  skarvelbench::RegisterOfxFloatRender(frames->input16);
  skarvelbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::map<std::string, double> medians = reporter.medians();
  // The peer is OpenCV's faster form on this machine, so that neither flatters the effect.
  for (const std::string suffix : {"8/1t", "8/all", "16/1t", "16/all"}) {
    const auto fixed = medians.find("peer-fixed-map/" + suffix);
    const auto floating = medians.find("peer-float-map/" + suffix);
    if (fixed != medians.end() && floating != medians.end()) {
      medians["peer/" + suffix] = std::min(fixed->second, floating->second);
    }
  }
  std::vector<skarvelbench::MemoryFigure> memory = {
      skarvelbench::MeasurePeakMemory(skarvelbench::kWidth, skarvelbench::kHeight)};
  if (runSequences) {
    memory.push_back(
        skarvelbench::MeasureSequences(skarvelbench::kWidth, skarvelbench::kHeight, sequences, &medians));
    // The least a PNG sequence can take here: its frames' encoding and its renders, spread perfectly over every
    // core.
    for (const std::string depth : {"8", "16"}) {
      const auto encode = medians.find("png-encode/" + depth + "/1t");
      const auto render = medians.find("sequence/render/" + depth);
      if (encode != medians.end() && render != medians.end()) {
        medians["sequence/png-bound/" + depth] =
            encode->second * sequences.frames / effecthost::DefaultThreadCount() + render->second;
      }
    }
  }
  if (runFfmpeg) {
    std::string why;
    if (!skarvelbench::MeasureFfmpeg(skarvelbench::kWidth, skarvelbench::kHeight, ffmpeg, &medians, &why)) {
      std::fprintf(stderr, "ffmpeg: not measured: %s\n", why.c_str());
    }
  }
  std::printf("\nprocessor: %s; version picked for the kernels, samplers and PNG rows: %s\n",
              skarvelbench::ProcessorModel().c_str(), SimdLevelName(effecthost::ChosenSimdLevel()));
  skarvelbench::PrintTargets(medians, memory);
  return 0;
}
