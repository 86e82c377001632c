// libFuzzer target: each input becomes one render command through the stand-in host, and afterwards the things
// that hold whatever the numbers are checked. A broken invariant aborts, which libFuzzer reports as a crash.
//
// Input layout (missing bytes read as zero; all multi-byte values little-endian):
//   0      width - 1 (mod 64)          1      height - 1 (mod 64)
//   2      bit 0 16-bit, bit 1 high quality, bits 2-4 row padding in pixels, bits 5-6 iterate threads - 1,
//          bit 7 premultiplied worlds
//   3..6   extent: left, right, top, bottom, each reduced into the world (an empty extent is allowed)
//   7, 8   downsample x and y: 1 / (1 + byte mod 16)
//   9      pixel aspect: (1 + bits 0-1) / (1 + bits 2-3)
//   10..25 Point A x, y, Point B x, y: signed 16.16 world pixels, as the effect receives them
//   26..29 slider: signed 16.16
//   30..33 seed of the input layer's pixels
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "HostCallbacks.h"
#include "Module.h"
#include "PixelView.h"
#include "RefusedCalls.h"
#include "World.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::Host;
using effecthost::World;

std::unique_ptr<effecthost::Module> gModule;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      v |= static_cast<uint32_t>(U8()) << (8 * i);
    }
    return v;
  }
  int32_t I32() {
    const uint32_t v = U32();
    int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Case {
  A_long width, height;
  bool deep, high, premultiplied;
  A_long pad;
  int threads;
  PF_LRect extent;
  PF_RationalScale dsX, dsY, aspect;
  PF_Fixed ax, ay, bx, by, slider;
  uint32_t seed;
};

Case Decode(const uint8_t* data, size_t size) {
  Reader in(data, size);
  Case c{};
  c.width = in.U8() % 64 + 1;
  c.height = in.U8() % 64 + 1;
  const uint8_t flags = in.U8();
  c.deep = (flags & 1) != 0;
  c.high = (flags & 2) != 0;
  c.pad = (flags >> 2) & 7;
  c.threads = ((flags >> 5) & 3) + 1;
  c.premultiplied = (flags & 0x80) != 0;
  c.extent.left = in.U8() % (c.width + 1);
  c.extent.right = c.extent.left + in.U8() % (c.width - c.extent.left + 1);
  c.extent.top = in.U8() % (c.height + 1);
  c.extent.bottom = c.extent.top + in.U8() % (c.height - c.extent.top + 1);
  c.dsX = PF_RationalScale{1, static_cast<A_u_long>(in.U8() % 16 + 1)};
  c.dsY = PF_RationalScale{1, static_cast<A_u_long>(in.U8() % 16 + 1)};
  const uint8_t aspect = in.U8();
  c.aspect = PF_RationalScale{(aspect & 3) + 1, static_cast<A_u_long>(((aspect >> 2) & 3) + 1)};
  c.ax = in.I32();
  c.ay = in.I32();
  c.bx = in.I32();
  c.by = in.I32();
  c.slider = in.I32();
  c.seed = in.U32();
  return c;
}

[[noreturn]] void Fail(const Case& c, const std::string& what) {
  std::fprintf(stderr,
               "invariant broken: %s\n  world %dx%d %s %s%s pad %d threads %d extent (%d,%d,%d,%d) ds 1/%u 1/%u "
               "aspect %d/%u\n  A (%d, %d) B (%d, %d) slider %d (16.16)\n",
               what.c_str(), c.width, c.height, c.deep ? "16-bit" : "8-bit", c.high ? "high" : "draft",
               c.premultiplied ? " premultiplied" : "", c.pad,
               c.threads, c.extent.left, c.extent.top, c.extent.right, c.extent.bottom, c.dsX.den, c.dsY.den,
               c.aspect.num, c.aspect.den, c.ax, c.ay, c.bx, c.by, c.slider);
  std::abort();
}

std::string At(const char* what, A_long x, A_long y) {
  return std::string(what) + " at pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

using skarveltest::Pixel;

// What the host's sampler wrote into each output pixel, recorded by wrapping the host's samplers. Each pixel is
// written by one iterate thread only, so the slots need no lock.
struct SampleLog {
  const PF_EffectWorld* output = nullptr;
  std::vector<Pixel> value;
  std::vector<uint8_t> calls;
  bool strayPointer = false;
};
SampleLog* gLog = nullptr;

size_t SlotOf(const void* pixel, A_long pixelBytes) {
  const PF_EffectWorld& w = *gLog->output;
  const ptrdiff_t offset = static_cast<const char*>(pixel) - reinterpret_cast<const char*>(w.data);
  if (offset < 0 || offset >= static_cast<ptrdiff_t>(w.rowbytes) * w.height) {
    return SIZE_MAX;
  }
  const A_long y = static_cast<A_long>(offset / w.rowbytes);
  const A_long within = static_cast<A_long>(offset % w.rowbytes);
  if (within % pixelBytes != 0 || within / pixelBytes >= w.width) {
    return SIZE_MAX;
  }
  return static_cast<size_t>(y) * static_cast<size_t>(w.width) + static_cast<size_t>(within / pixelBytes);
}

template <class PixelT>
void Record(const PixelT* out, PF_Err err, A_long pixelBytes) {
  const size_t slot = SlotOf(out, pixelBytes);
  if (slot == SIZE_MAX) {
    gLog->strayPointer = true;
    return;
  }
  if (err == PF_Err_NONE) {
    gLog->value[slot] = Pixel{out->alpha, out->red, out->green, out->blue};
    if (gLog->calls[slot] < 255) {
      ++gLog->calls[slot];
    }
  }
}

PF_Err RecordingSample8(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* out) {
  const PF_Err err = effecthost::AreaSample8(ref, x, y, params, out);
  Record(out, err, 4);
  return err;
}

PF_Err RecordingSample16(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* out) {
  const PF_Err err = effecthost::AreaSample16(ref, x, y, params, out);
  Record(out, err, 8);
  return err;
}

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void FillRandom(World& world, uint32_t seed) {
  uint64_t state = seed;
  for (A_long y = 0; y < world.height(); ++y) {
    for (A_long x = 0; x < world.width(); ++x) {
      const uint64_t r = SplitMix(state);
      if (world.deep()) {
        // 16-bit channels run from 0 to 32768.
        world.At16(x, y) = PF_Pixel16{
            static_cast<A_u_short>((r & 0xFFFF) % 32769), static_cast<A_u_short>(((r >> 16) & 0xFFFF) % 32769),
            static_cast<A_u_short>(((r >> 32) & 0xFFFF) % 32769), static_cast<A_u_short>(((r >> 48) & 0xFFFF) % 32769)};
      } else {
        world.At8(x, y) = PF_Pixel8{static_cast<A_u_char>(r), static_cast<A_u_char>(r >> 8),
                                    static_cast<A_u_char>(r >> 16), static_cast<A_u_char>(r >> 24)};
      }
    }
  }
}

// Where a pixel lies relative to the axis, worked independently of the module in long double: s along the axis
// (0 at Point A, 1 at Point B), n across it in units of the distance, and how far either may be off in double.
struct Place {
  long double s, n, slack;
};

struct Geometry {
  long double invScaleX, invScaleY, ax, ay, ex, ey, length2;
  Place Of(A_long x, A_long y) const {
    const long double rx = x * invScaleX - ax;
    const long double ry = y * invScaleY - ay;
    const long double s = (rx * ex + ry * ey) / length2;
    const long double n = (ry * ex - rx * ey) / length2;
    const long double size = (std::fabs(rx) + std::fabs(ry)) * (std::fabs(ex) + std::fabs(ey)) / length2;
    return Place{s, std::fabs(n), 1e-9L * size + 1e-9L};
  }
};

PF_Fixed CheckedOut(Host& host, PF_ParamIndex index, bool x) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  PF_InData& in = host.inData();
  if (in.inter.checkout_param(in.effect_ref, index, in.current_time, in.time_step, in.time_scale, &def) != 0) {
    std::abort();
  }
  in.inter.checkin_param(in.effect_ref, &def);
  if (index == PARAM_AMOUNT) {
    return def.u.fd.value;
  }
  return x ? def.u.td.x_value : def.u.td.y_value;
}

void RunCase(const Case& c) {
  Host host(*gModule);
  host.SetThreads(c.threads);
  host.SetQuality(c.high);
  host.SetDownsample(c.dsX, c.dsY);
  host.SetPixelAspect(c.aspect);
  // The host hands points over in world pixels: layer pixels times the downsample factor.
  const auto layer = [](PF_Fixed v, PF_RationalScale ds) {
    return v / 65536.0 * static_cast<double>(ds.den) / static_cast<double>(ds.num);
  };
  host.SetPoint(PARAM_POINT_A, layer(c.ax, c.dsX), layer(c.ay, c.dsY));
  host.SetPoint(PARAM_POINT_B, layer(c.bx, c.dsX), layer(c.by, c.dsY));
  host.SetSlider(PARAM_AMOUNT, c.slider / 65536.0);

  World input(c.width, c.height, c.deep, c.pad);
  FillRandom(input, c.seed);
  World output(c.width, c.height, c.deep, c.pad);
  FillRandom(output, ~c.seed);
  output.SetExtent(c.extent);
  input.SetPremultiplied(c.premultiplied);
  output.SetPremultiplied(c.premultiplied);
  const World inputBefore = input;
  const World outputBefore = output;

  SampleLog log;
  log.output = &output.world();
  log.value.assign(static_cast<size_t>(c.width * c.height), Pixel{});
  log.calls.assign(static_cast<size_t>(c.width * c.height), 0);
  gLog = &log;
  host.inData().utils->area_sample = RecordingSample8;
  host.inData().utils->area_sample16 = RecordingSample16;

  const PF_Err err = host.Render(input, output);
  gLog = nullptr;
  // A slot the effect has no business calling means it read a record at the wrong offset.
  if (effecthost::AnyRefusedCall(host)) {
    std::fprintf(stderr, "the module called refused host slots: %s\n", effecthost::RefusedCallsText(host).c_str());
    std::abort();
  }
  if (err != PF_Err_NONE) {
    Fail(c, "render returned " + std::to_string(err));
  }
  if (log.strayPointer) {
    Fail(c, "the sampler was handed a pixel outside the output world");
  }
  if (input.bytes() != inputBefore.bytes()) {
    Fail(c, "the input layer was written");
  }

  // The values as the effect received them, and the geometry they make.
  const PF_Fixed ax = CheckedOut(host, PARAM_POINT_A, true), ay = CheckedOut(host, PARAM_POINT_A, false);
  const PF_Fixed bx = CheckedOut(host, PARAM_POINT_B, true), by = CheckedOut(host, PARAM_POINT_B, false);
  const PF_Fixed slider = CheckedOut(host, PARAM_AMOUNT, false);
  const long double scaleX = static_cast<long double>(c.dsX.num) * c.aspect.den / c.aspect.num / c.dsX.den;
  const long double scaleY = static_cast<long double>(c.dsY.num) / c.dsY.den;
  Geometry g{};
  g.invScaleX = 1 / scaleX;
  g.invScaleY = 1 / scaleY;
  g.ax = ax / 65536.0L * g.invScaleX;
  g.ay = ay / 65536.0L * g.invScaleY;
  g.ex = bx / 65536.0L * g.invScaleX - g.ax;
  g.ey = by / 65536.0L * g.invScaleY - g.ay;
  g.length2 = g.ex * g.ex + g.ey * g.ey;
  const long double length = std::sqrt(g.length2);

  const bool copied = host.counters.copies == 1;
  if (slider == 0 || length < 0.001L * (1 - 1e-9L)) {
    if (!copied) {
      Fail(c, "a slider of 0 or points closer than 0.001 must copy");
    }
  } else if (length > 0.001L * (1 + 1e-9L) && (copied || host.counters.iterates != 1)) {
    Fail(c, "an opening must be iterated once, not copied");
  }
  if (copied) {
    if (host.counters.iterates != 0) {
      Fail(c, "copied and iterated");
    }
    // The copy makes the whole world the input, also outside the extent; the row padding stays the output's.
    for (A_long y = 0; y < c.height; ++y) {
      const size_t row = static_cast<size_t>(c.width) * static_cast<size_t>(output.pixelBytes());
      if (std::memcmp(output.Row8(y), input.Row8(y), row) != 0) {
        Fail(c, "the copy path left a pixel unlike the input in row " + std::to_string(y));
      }
      const uint8_t* padBefore = reinterpret_cast<const uint8_t*>(outputBefore.Row8(y)) + row;
      const uint8_t* padAfter = reinterpret_cast<const uint8_t*>(output.Row8(y)) + row;
      const size_t padBytes = static_cast<size_t>(output.world().rowbytes) - row;
      if (std::memcmp(padBefore, padAfter, padBytes) != 0) {
        Fail(c, "the copy path wrote row padding in row " + std::to_string(y));
      }
    }
    return;
  }

  const size_t rowBytes = static_cast<size_t>(output.world().rowbytes);
  for (size_t i = 0; i < output.bytes().size(); ++i) {
    const auto y = static_cast<A_long>(i / rowBytes);
    const auto x = static_cast<A_long>((i % rowBytes) / static_cast<size_t>(output.pixelBytes()));
    const bool inside = y >= c.extent.top && y < c.extent.bottom && x >= c.extent.left && x < c.extent.right;
    if (!inside && output.bytes()[i] != outputBefore.bytes()[i]) {
      Fail(c, At("a byte outside the extent (or in the padding) changed", x, y));
    }
  }
  for (A_long y = c.extent.top; y < c.extent.bottom; ++y) {
    for (A_long x = c.extent.left; x < c.extent.right; ++x) {
      const Pixel in = skarveltest::At(input, x, y);
      const Pixel out = skarveltest::At(output, x, y);
      const size_t slot = static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x);
      const Place p = g.Of(x, y);
      const bool outsideBand = p.s < -p.slack || p.s > 1 + p.slack || p.n > 1 + p.slack;
      if (outsideBand) {
        if (!(out == in)) {
          Fail(c, At("a pixel outside the band differs from its input", x, y));
        }
        if (log.calls[slot] != 0) {
          Fail(c, At("the sampler was called outside the band", x, y));
        }
        continue;
      }
      if (log.calls[slot] > 1) {
        Fail(c, At("the sampler was called more than once", x, y));
      }
      // A premultiplied hole is cleared whole; a straight one keeps its colour.
      const Pixel cleared = c.premultiplied ? Pixel{0, 0, 0, 0} : Pixel{0, in.red, in.green, in.blue};
      if (out == in || out == cleared) {
        continue;
      }
      const Pixel sampled = log.value[slot];
      if (log.calls[slot] == 0) {
        Fail(c, At("a pixel is neither its input, its input cleared, nor sampled", x, y));
      }
      // Draft keeps the sampler's pixel as it is; high quality may only thin its alpha at the soft edge, and a
      // premultiplied pixel's colour with it.
      const bool thinned = c.premultiplied ? out.red <= sampled.red && out.green <= sampled.green &&
                                                 out.blue <= sampled.blue
                                           : out.SameColour(sampled);
      const bool fits = c.high ? thinned && out.alpha <= sampled.alpha : out == sampled;
      if (!fits) {
        Fail(c, At("a sampled pixel differs from what the sampler returned", x, y));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string error;
  gModule = effecthost::Module::Load(effecthost::DefaultModulePath(), &error);
  if (!gModule) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunCase(Decode(data, size));
  return 0;
}
