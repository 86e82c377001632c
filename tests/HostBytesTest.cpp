// The module driven through raw bytes laid out as the host lays them out on Windows x64. Every offset and size below
// is written by hand from the host's published layout, not taken from our declarations: a mistake that the module
// and the stand-in host share shows here. Only the callbacks' function types come from the declarations (the
// sanitizers check an indirect call against the callee's type); no record of ours is used to place a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "HostCallbacks.h"
#include "ModuleFixture.h"
#include "render/SimdLevel.h"

namespace {

namespace at {
// PF_InData, 408 bytes
constexpr size_t kInData = 408;
constexpr size_t kInCheckoutParam = 0, kInCheckinParam = 8, kInAddParam = 16, kInUtils = 176, kInEffectRef = 184,
                 kInQuality = 192, kInVersion = 196, kInCurrentTime = 224, kInTimeStep = 228, kInTimeScale = 240,
                 kInWidth = 252, kInHeight = 256, kInExtentHint = 260, kInDownsampleX = 284, kInDownsampleY = 292,
                 kInPixelAspect = 300, kInBasic = 384;
// PF_OutData, 408 bytes
constexpr size_t kOutData = 408;
constexpr size_t kOutMyVersion = 0, kOutNumParams = 48, kOutFlags = 96, kOutReturnMsg = 100, kOutFlags2 = 400;
// PF_UtilCallbacks, 552 bytes, with PF_ANSICallbacks at 208
constexpr size_t kUtils = 552;
constexpr size_t kUtilAreaSample = 16, kUtilCopy = 64, kUtilAreaSample16 = 480, kUtilAnsiSqrt = 208 + 104,
                 kUtilAnsiSprintf = 208 + 120;
// SPBasicSuite, 56 bytes; the iterate suites, 40 and 24 bytes, iterate first
constexpr size_t kBasic = 56, kIterate8Suite = 40, kIterate16Suite = 24;
constexpr size_t kBasicAcquire = 0, kBasicRelease = 8, kSuiteIterate = 0;
// PF_LayerDef, 120 bytes
constexpr size_t kWorld = 120;
constexpr size_t kWorldFlags = 16, kWorldData = 24, kWorldRowbytes = 32, kWorldWidth = 36, kWorldHeight = 40,
                 kWorldExtentHint = 44;
// PF_ParamDef, 176 bytes, its union at 56
constexpr size_t kParamDef = 176;
constexpr size_t kParamId = 0, kParamType = 12, kParamName = 16, kParamUnion = 56;
// PF_PointDef and PF_FixedSliderDef, within the union
constexpr size_t kPointX = 0, kPointY = 4, kPointRestrict = 11, kPointXDefault = 12, kPointYDefault = 16;
constexpr size_t kSliderValue = 0, kSliderValidMin = 68, kSliderValidMax = 72, kSliderMin = 76, kSliderMax = 80,
                 kSliderDefault = 84, kSliderPrecision = 88, kSliderDisplayFlags = 90;
// PF_SampPB, 104 bytes
constexpr size_t kSampXRadius = 0, kSampYRadius = 4, kSampArea = 8, kSampSrc = 16;
}  // namespace at

// Bytes nobody should read or write: a field misread shows as a wild value, a stray write as a changed byte.
constexpr uint8_t kPoison = 0xA5;

using Bytes = std::vector<uint8_t>;

template <class T>
void Put(void* base, size_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof value);
}

template <class T>
T Get(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof value);
  return value;
}

template <class Fn>
void PutFn(void* base, size_t offset, Fn fn) {
  Put(base, offset, reinterpret_cast<void*>(fn));
}

void PutRect(void* base, size_t offset, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Put(base, offset, left);
  Put(base, offset + 4, top);
  Put(base, offset + 8, right);
  Put(base, offset + 12, bottom);
}

int32_t Fixed(double value) { return static_cast<int32_t>(value * 65536.0); }

struct SampleCall {
  int32_t x, y, xRadius, yRadius, area;
  bool srcIsInput;
};

struct Checkout {
  int32_t index, time, step;
  uint32_t scale;
};

// Everything one command needs, and what the module did with it.
struct RawHost {
  Bytes inData = Bytes(at::kInData, kPoison);
  Bytes outData = Bytes(at::kOutData, kPoison);
  Bytes utils = Bytes(at::kUtils, kPoison);
  Bytes basic = Bytes(at::kBasic, kPoison);
  Bytes iterate8 = Bytes(at::kIterate8Suite, kPoison);
  Bytes iterate16 = Bytes(at::kIterate16Suite, kPoison);
  Bytes inputParam = Bytes(at::kParamDef, kPoison);
  Bytes output = Bytes(at::kWorld, kPoison);
  Bytes inputPixels, outputPixels;

  // Point A, Point B and the slider at the current time, in 16.16.
  int32_t ax = 0, ay = 0, bx = 0, by = 0, slider = 0;

  std::vector<Bytes> added;
  std::vector<Checkout> checkouts;
  int checkins = 0, copies = 0, acquired = 0, released = 0, iterates = 0;
  std::vector<std::string> refused;  // suites asked for that this host does not have
  int32_t progressBase = -1, progressFinal = -1;
  int32_t area[4] = {};
  std::map<std::pair<int32_t, int32_t>, SampleCall> samples;  // by output pixel
  int32_t kernelLevel = -1;  // what our own hosts' kernel level suite answers; below 0 this host has none
  std::vector<const void*> pixelFunctions;  // handed to iterate, in order
  int pixelBytes = 4;

  uint8_t* inputWorld() { return inputParam.data() + at::kParamUnion; }
};

RawHost* gHost = nullptr;

RawHost& HostFrom(PF_ProgPtr ref) { return *reinterpret_cast<RawHost*>(ref); }

PF_Err AddParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  EXPECT_EQ(index, -1) << "parameters are appended";
  const auto* bytes = reinterpret_cast<const uint8_t*>(def);
  HostFrom(ref).added.emplace_back(bytes, bytes + at::kParamDef);
  return PF_Err_NONE;
}

PF_Err CheckoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale, PF_ParamDef* def) {
  RawHost& host = HostFrom(ref);
  host.checkouts.push_back(Checkout{index, time, step, scale});
  auto* bytes = reinterpret_cast<uint8_t*>(def);
  if (index == 1 || index == 2) {
    Put<int32_t>(bytes, at::kParamType, 6);
    Put(bytes, at::kParamUnion + at::kPointX, index == 1 ? host.ax : host.bx);
    Put(bytes, at::kParamUnion + at::kPointY, index == 1 ? host.ay : host.by);
  } else if (index == 3) {
    Put<int32_t>(bytes, at::kParamType, 2);
    Put(bytes, at::kParamUnion + at::kSliderValue, host.slider);
  } else {
    return PF_Err_INVALID_INDEX;
  }
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr ref, PF_ParamDef* /*def*/) {
  ++HostFrom(ref).checkins;
  return PF_Err_NONE;
}

PF_Err CopyWorld(PF_ProgPtr ref, PF_EffectWorld* /*src*/, PF_EffectWorld* /*dst*/, PF_Rect* /*a*/, PF_Rect* /*b*/) {
  ++HostFrom(ref).copies;
  return PF_Err_NONE;
}

int Sprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

A_FpLong Sqrt(A_FpLong x) { return std::sqrt(x); }

// Writes a colour no input pixel has, so that a sampled output pixel is told from a copied one.
template <class Channel>
PF_Err Sample(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* block, void* out) {
  RawHost& host = HostFrom(ref);
  const auto* pb = reinterpret_cast<const uint8_t*>(block);
  const auto offset = static_cast<size_t>(static_cast<uint8_t*>(out) - host.outputPixels.data());
  const auto rowbytes = static_cast<size_t>(Get<int32_t>(host.output.data(), at::kWorldRowbytes));
  const auto px = static_cast<int32_t>(offset % rowbytes / sizeof(Channel) / 4);
  const auto py = static_cast<int32_t>(offset / rowbytes);
  host.samples[{px, py}] = SampleCall{x,
                                      y,
                                      Get<int32_t>(pb, at::kSampXRadius),
                                      Get<int32_t>(pb, at::kSampYRadius),
                                      Get<int32_t>(pb, at::kSampArea),
                                      Get<const void*>(pb, at::kSampSrc) == host.inputWorld()};
  const Channel pixel[4] = {sizeof(Channel) == 1 ? Channel(255) : Channel(32768), 11, 22, 33};
  std::memcpy(out, pixel, sizeof pixel);
  return PF_Err_NONE;
}

PF_Err Sample8(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* block, PF_Pixel8* out) {
  return Sample<uint8_t>(ref, x, y, block, out);
}

PF_Err Sample16(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* block, PF_Pixel16* out) {
  return Sample<uint16_t>(ref, x, y, block, out);
}

// Walks the area over the worlds' bytes as a host does, one thread, row by row.
template <class Pixel, class PixelFunc>
PF_Err Iterate(PF_InData* inData, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
               PixelFunc fn, PF_EffectWorld* dst) {
  RawHost& host = HostFrom(Get<PF_ProgPtr>(inData, at::kInEffectRef));
  EXPECT_EQ(static_cast<void*>(src), host.inputWorld()) << "the source is the input layer";
  EXPECT_EQ(static_cast<void*>(dst), host.output.data()) << "the destination is the output world";
  ++host.iterates;
  host.pixelFunctions.push_back(reinterpret_cast<const void*>(fn));
  host.progressBase = base;
  host.progressFinal = final;
  for (int i = 0; i < 4; ++i) {
    host.area[i] = Get<int32_t>(area, 4 * static_cast<size_t>(i));
  }
  auto* srcData = Get<uint8_t*>(src, at::kWorldData);
  auto* dstData = Get<uint8_t*>(dst, at::kWorldData);
  const auto srcRow = static_cast<size_t>(Get<int32_t>(src, at::kWorldRowbytes));
  const auto dstRow = static_cast<size_t>(Get<int32_t>(dst, at::kWorldRowbytes));
  for (int32_t y = host.area[1]; y < host.area[3]; ++y) {
    for (int32_t x = host.area[0]; x < host.area[2]; ++x) {
      auto* in =
          reinterpret_cast<Pixel*>(srcData + static_cast<size_t>(y) * srcRow + sizeof(Pixel) * static_cast<size_t>(x));
      auto* out =
          reinterpret_cast<Pixel*>(dstData + static_cast<size_t>(y) * dstRow + sizeof(Pixel) * static_cast<size_t>(x));
      const PF_Err err = fn(refcon, x, y, in, out);
      if (err != PF_Err_NONE) {
        return err;
      }
    }
  }
  return PF_Err_NONE;
}

SPErr Acquire(const char* name, int32_t version, const void** suite) {
  EXPECT_EQ(version, 1);
  ++gHost->acquired;
  if (std::strcmp(name, "PF Iterate8 Suite") == 0) {
    *suite = gHost->iterate8.data();
  } else if (std::strcmp(name, "PF iterate16 Suite") == 0) {
    *suite = gHost->iterate16.data();
  } else if (std::strcmp(name, "Skarvel Host Kernel Level Suite") == 0 && gHost->kernelLevel >= 0) {
    // One slot, a function of no arguments answering the level.
    static int32_t (*const kernelLevelSuite[1])() = {[] { return gHost->kernelLevel; }};
    *suite = kernelLevelSuite;
  } else {
    // As the compositing host answers for a suite it does not have: an error, nothing acquired.
    --gHost->acquired;
    gHost->refused.emplace_back(name);
    *suite = nullptr;
    return 1;
  }
  return 0;
}

SPErr Release(const char* /*name*/, int32_t /*version*/) {
  ++gHost->released;
  return 0;
}

// Fills the records as a host would, at the published offsets; every other byte stays poison.
void Wire(RawHost& host) {
  gHost = &host;
  uint8_t* in = host.inData.data();
  PutFn(in, at::kInCheckoutParam, &CheckoutParam);
  PutFn(in, at::kInCheckinParam, &CheckinParam);
  PutFn(in, at::kInAddParam, &AddParam);
  Put(in, at::kInUtils, static_cast<void*>(host.utils.data()));
  Put(in, at::kInEffectRef, static_cast<void*>(&host));
  Put<int16_t>(in, at::kInVersion, 13);
  Put<int16_t>(in, at::kInVersion + 2, 28);
  Put(in, at::kInBasic, static_cast<void*>(host.basic.data()));

  uint8_t* utils = host.utils.data();
  PutFn(utils, at::kUtilCopy, &CopyWorld);
  PutFn(utils, at::kUtilAreaSample, &Sample8);
  PutFn(utils, at::kUtilAreaSample16, &Sample16);
  PutFn(utils, at::kUtilAnsiSqrt, &Sqrt);
  PutFn(utils, at::kUtilAnsiSprintf, &Sprintf);

  PutFn(host.basic.data(), at::kBasicAcquire, &Acquire);
  PutFn(host.basic.data(), at::kBasicRelease, &Release);
  PutFn(host.iterate8.data(), at::kSuiteIterate, &Iterate<PF_Pixel8, PF_IteratePixel8Func>);
  PutFn(host.iterate16.data(), at::kSuiteIterate, &Iterate<PF_Pixel16, PF_IteratePixel16Func>);
}

using RawMainEntry = PF_Err (*)(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*);

PF_Err Send(RawHost& host, PF_Cmd cmd) {
  void* params[4] = {host.inputParam.data(), nullptr, nullptr, nullptr};
  const RawMainEntry entry = skarveltest::LoadedModule().mainEntry();
  return entry(cmd, reinterpret_cast<PF_InData*>(host.inData.data()),
               reinterpret_cast<PF_OutData*>(host.outData.data()), reinterpret_cast<PF_ParamDef**>(params),
               reinterpret_cast<PF_LayerDef*>(host.output.data()), nullptr);
}

// The bytes outside [from, from + length) are as they were.
::testing::AssertionResult UntouchedOutside(const Bytes& before, const Bytes& after,
                                            std::vector<std::pair<size_t, size_t>> written) {
  for (size_t i = 0; i < before.size(); ++i) {
    bool allowed = false;
    for (const auto& [from, length] : written) {
      allowed = allowed || (i >= from && i < from + length);
    }
    if (!allowed && before[i] != after[i]) {
      return ::testing::AssertionFailure() << "byte " << i << " changed";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(HostBytes, AboutTextLandsInReturnMsgAndNothingElseChanges) {
  RawHost host;
  Wire(host);
  host.outData[at::kOutReturnMsg] = 0;
  const Bytes before = host.outData;
  ASSERT_EQ(Send(host, 0), PF_Err_NONE);

  const char* message = reinterpret_cast<const char*>(host.outData.data() + at::kOutReturnMsg);
  const std::string text(message, strnlen(message, 256));
  EXPECT_EQ(text.rfind("Ostrello 1.9.1\rTQ Skarvel, v1.6  (Win x64)\r", 0), 0u) << text;
  EXPECT_NE(text.find("\r\rOpens a hole in the layer."), std::string::npos) << text;
  EXPECT_TRUE(UntouchedOutside(before, host.outData, {{at::kOutReturnMsg, 256}}));
}

TEST(HostBytes, GlobalSetupWritesTheVersionAndOrsTheFlags) {
  RawHost host;
  Wire(host);
  Put<int32_t>(host.outData.data(), at::kOutFlags, 0x00000004);  // a flag the host had set
  Put<int32_t>(host.outData.data(), at::kOutFlags2, 0x00000001);
  const Bytes before = host.outData;
  ASSERT_EQ(Send(host, 1), PF_Err_NONE);

  EXPECT_EQ(Get<uint32_t>(host.outData.data(), at::kOutMyVersion), 0x000B0600u);
  EXPECT_EQ(Get<int32_t>(host.outData.data(), at::kOutFlags), 0x02000044);
  EXPECT_EQ(Get<int32_t>(host.outData.data(), at::kOutFlags2), 0x08000001);
  EXPECT_TRUE(
      UntouchedOutside(before, host.outData, {{at::kOutMyVersion, 4}, {at::kOutFlags, 4}, {at::kOutFlags2, 4}}));
}

// The stand-in host fills whole tables as a host does: a slot left null would crash a module that read it, where a
// refusing one names the slot.
TEST(HostBytes, TheStandInHostFillsEverySlotOfItsTables) {
  effecthost::Host standIn(skarveltest::LoadedModule());
  struct Table {
    const char* name;
    const void* bytes;
    size_t size;
    std::vector<size_t> empty;  // offsets that hold data, not functions
  };
  const uint8_t* in = reinterpret_cast<const uint8_t*>(&standIn.inData());
  const void* iterate8 = nullptr;
  const void* iterate16 = nullptr;
  {
    const auto* basic = Get<const uint8_t*>(in, at::kInBasic);
    using AcquireFn = SPErr (*)(const char*, int32_t, const void**);
    const auto acquire = reinterpret_cast<AcquireFn>(Get<void*>(basic, at::kBasicAcquire));
    ASSERT_EQ(acquire("PF Iterate8 Suite", 1, &iterate8), 0);
    ASSERT_EQ(acquire("PF iterate16 Suite", 1, &iterate16), 0);
  }
  const Table tables[] = {
      {"inter", in, 72, {}},
      {"utils", Get<const void*>(in, at::kInUtils), 544, {24, 360}},
      {"basic", Get<const void*>(in, at::kInBasic), at::kBasic, {}},
      {"PF Iterate8 Suite", iterate8, at::kIterate8Suite, {}},
      {"PF iterate16 Suite", iterate16, at::kIterate16Suite, {}},
  };
  for (const Table& t : tables) {
    for (size_t offset = 0; offset < t.size; offset += 8) {
      const bool data = std::find(t.empty.begin(), t.empty.end(), offset) != t.empty.end();
      if (!data) {
        EXPECT_NE(Get<void*>(t.bytes, offset), nullptr) << t.name << " slot at offset " << offset;
      }
    }
  }
}

// What each definition must hold, byte for byte: all zero but the members the effect sets.
Bytes PointDefinition(int32_t id, const char* label, double xPercent, double yPercent) {
  Bytes def(at::kParamDef, 0);
  Put(def.data(), at::kParamId, id);
  Put<int32_t>(def.data(), at::kParamType, 6);
  std::memcpy(def.data() + at::kParamName, label, std::strlen(label));
  uint8_t* u = def.data() + at::kParamUnion;
  Put(u, at::kPointX, Fixed(xPercent));
  Put(u, at::kPointY, Fixed(yPercent));
  u[at::kPointRestrict] = 0;
  Put(u, at::kPointXDefault, Fixed(xPercent));
  Put(u, at::kPointYDefault, Fixed(yPercent));
  return def;
}

Bytes SliderDefinition() {
  Bytes def(at::kParamDef, 0);
  Put<int32_t>(def.data(), at::kParamId, 3);
  Put<int32_t>(def.data(), at::kParamType, 2);
  std::memcpy(def.data() + at::kParamName, "Skarvel", 7);
  uint8_t* u = def.data() + at::kParamUnion;
  Put(u, at::kSliderValue, 0);
  Put(u, at::kSliderValidMin, 0);
  Put(u, at::kSliderValidMax, Fixed(250));
  Put(u, at::kSliderMin, 0);
  Put(u, at::kSliderMax, Fixed(100));
  Put(u, at::kSliderDefault, 0);
  Put<int16_t>(u, at::kSliderPrecision, 1);
  Put<int16_t>(u, at::kSliderDisplayFlags, 0);
  return def;
}

TEST(HostBytes, ParameterDefinitionsHoldEveryMemberAtItsOffset) {
  RawHost host;
  Wire(host);
  ASSERT_EQ(Send(host, 4), PF_Err_NONE);

  ASSERT_EQ(host.added.size(), 3u);
  const Bytes expected[] = {PointDefinition(1, "Point A", 25, 50), PointDefinition(2, "Point B", 75, 50),
                            SliderDefinition()};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t b = 0; b < at::kParamDef; ++b) {
      EXPECT_EQ(host.added[i][b], expected[i][b]) << "definition " << i + 1 << ", byte " << b;
    }
  }
  EXPECT_EQ(Get<int32_t>(host.outData.data(), at::kOutNumParams), 4);
}

// The opening worked out from the geometry alone, for one pixel: what the kernel must ask the sampler for, or that
// it must leave the pixel (copied) or clear its alpha.
struct Expected {
  enum Kind { kCopy, kClear, kSample } kind = kCopy;
  bool borderline = false;  // within rounding of a decision, where the kernel's order of operations decides
  int32_t x = 0, y = 0, xRadius = 0, yRadius = 0, area = 0;
  double keep = 1.0;
};

struct Frame {
  double scaleX, scaleY, ax, ay, dirX, dirY, length, amount;
  bool high;
};

double Smooth(double t) { return t <= 0 ? 0 : t >= 1 ? 1 : (3 - 2 * t) * t * t; }

Expected Expect(const Frame& f, int32_t x, int32_t y) {
  Expected e;
  const double px = x / f.scaleX;
  const double py = y / f.scaleY;
  const double rx = px - f.ax;
  const double ry = py - f.ay;
  const double s = (f.dirX * rx + f.dirY * ry) / f.length;
  double n = (f.dirX * ry - f.dirY * rx) / f.length;
  const double side = n < 0 ? -1 : 1;
  n = std::fabs(n);
  constexpr double kRounding = 1e-9;
  const auto near = [](double a, double b) { return std::fabs(a - b) < kRounding; };
  e.borderline = near(s, 0) || near(s, 1) || near(n, 1);
  if (s <= 0 || s >= 1 || n >= 1) {
    return e;
  }
  const double m = s > 0.5 ? 2 - 2 * s : 2 * s;
  const double v = Smooth(m) * Smooth(1 - n);
  // Depth into the opening in output pixels: the edge fades over about 1.414 of them.
  const double depth = f.length * (v * f.amount - n) / ((1 / f.scaleX + 1 / f.scaleY) * 1.414 * 0.5);
  e.borderline = e.borderline || near(v * f.amount, n) || (f.high && near(depth, 1));
  if (v * f.amount >= n) {
    if (!f.high || depth >= 1) {
      e.kind = Expected::kClear;
      return e;
    }
    e.keep = 1 - depth;
  }
  e.kind = Expected::kSample;
  const double shift = v * f.length * f.amount * side;
  e.x = static_cast<int32_t>((px + shift * f.dirY) * f.scaleX * 65536);
  e.y = static_cast<int32_t>((py - shift * f.dirX) * f.scaleY * 65536);
  if (f.high) {
    const double w = 2 * std::min(v, 1 - v);
    e.xRadius = static_cast<int32_t>(w * std::fabs(f.dirY * f.amount) * f.scaleX * 65536 + 32768);
    e.yRadius = static_cast<int32_t>(w * std::fabs(f.dirX * f.amount) * f.scaleY * 65536 + 32768);
    e.area = static_cast<int32_t>((int64_t{e.xRadius} * e.yRadius >> 16) * 4);
  }
  return e;
}

struct RenderCase {
  const char* name;
  bool deep;
  bool high;
  int32_t parNum;
  uint32_t parDen;
  uint32_t downsampleDen;  // both ways
  double ax, ay, bx, by;   // world pixels
  double slider;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class HostBytesRender : public ::testing::TestWithParam<RenderCase> {};

// A 40 x 28 world with padded rows and an extent short of its edges; the axis is slanted and the pixels are not
// square, so that x_radius, y_radius and area all differ and a swap between them shows.
TEST_P(HostBytesRender, SamplesAndPixelsFollowTheGeometry) {
  const RenderCase& c = GetParam();
  constexpr int32_t kWidth = 40, kHeight = 28, kPad = 3;
  const int32_t extent[4] = {2, 1, 37, 26};
  const size_t pixelBytes = c.deep ? 8 : 4;
  const auto rowbytes = static_cast<int32_t>((kWidth + kPad) * pixelBytes);

  RawHost host;
  Wire(host);
  uint8_t* in = host.inData.data();
  Put<int32_t>(in, at::kInQuality, c.high ? 1 : 0);
  Put<int32_t>(in, at::kInCurrentTime, 7);
  Put<int32_t>(in, at::kInTimeStep, 1);
  Put<uint32_t>(in, at::kInTimeScale, 24);
  Put<int32_t>(in, at::kInWidth, kWidth);
  Put<int32_t>(in, at::kInHeight, kHeight);
  PutRect(in, at::kInExtentHint, extent[0], extent[1], extent[2], extent[3]);
  Put<int32_t>(in, at::kInDownsampleX, 1);
  Put<uint32_t>(in, at::kInDownsampleX + 4, c.downsampleDen);
  Put<int32_t>(in, at::kInDownsampleY, 1);
  Put<uint32_t>(in, at::kInDownsampleY + 4, c.downsampleDen);
  Put<int32_t>(in, at::kInPixelAspect, c.parNum);
  Put<uint32_t>(in, at::kInPixelAspect + 4, c.parDen);
  host.ax = Fixed(c.ax);
  host.ay = Fixed(c.ay);
  host.bx = Fixed(c.bx);
  host.by = Fixed(c.by);
  host.slider = Fixed(c.slider);

  // The input: every pixel its own position, so a copy from the wrong place shows.
  host.inputPixels.assign(static_cast<size_t>(rowbytes) * kHeight, kPoison);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = host.inputPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(rowbytes) +
                   pixelBytes * static_cast<size_t>(x);
      if (c.deep) {
        const uint16_t pixel[4] = {30000, static_cast<uint16_t>(100 * x), static_cast<uint16_t>(100 * y), 7};
        std::memcpy(p, pixel, sizeof pixel);
      } else {
        const uint8_t pixel[4] = {200, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7};
        std::memcpy(p, pixel, sizeof pixel);
      }
    }
  }
  host.outputPixels.assign(host.inputPixels.size(), 0x3C);
  const Bytes outputBefore = host.outputPixels;
  for (auto [world, pixels] : {std::pair{host.inputWorld(), host.inputPixels.data()},
                               std::pair{host.output.data(), host.outputPixels.data()}}) {
    Put<int32_t>(world, at::kWorldFlags, c.deep ? 3 : 2);  // deep or not, writeable
    Put(world, at::kWorldData, static_cast<void*>(pixels));
    Put(world, at::kWorldRowbytes, rowbytes);
    Put(world, at::kWorldWidth, kWidth);
    Put(world, at::kWorldHeight, kHeight);
  }
  PutRect(host.inputWorld(), at::kWorldExtentHint, 0, 0, kWidth, kHeight);
  PutRect(host.output.data(), at::kWorldExtentHint, extent[0], extent[1], extent[2], extent[3]);

  ASSERT_EQ(Send(host, 11), PF_Err_NONE);

  // The commands' bookkeeping: parameters at the current time, in order; one suite, given back; the extent iterated.
  ASSERT_EQ(host.checkouts.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(host.checkouts[i].index, static_cast<int32_t>(i) + 1);
    EXPECT_EQ(host.checkouts[i].time, 7);
    EXPECT_EQ(host.checkouts[i].step, 1);
    EXPECT_EQ(host.checkouts[i].scale, 24u);
  }
  EXPECT_EQ(host.checkins, 3);
  EXPECT_EQ(host.copies, 0);
  EXPECT_EQ(host.acquired, 1);
  EXPECT_EQ(host.released, 1);
  // Only our own hosts' suites, which the effect does without; it asks for the kernel level only where the
  // processor has more than the baseline.
  std::vector<std::string> refused{"Skarvel Host Row Suite"};
  if (ProcessorSimdLevel() == SimdLevel::kV3) {
    refused.insert(refused.begin(), "Skarvel Host Kernel Level Suite");
  }
  EXPECT_EQ(host.refused, refused);
  EXPECT_EQ(host.iterates, 1);
  EXPECT_EQ(host.progressBase, 0);
  EXPECT_EQ(host.progressFinal, extent[3] - extent[1]);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(host.area[i], extent[i]);
  }

  // Frame units: world pixels over the scale, which the pixel aspect narrows across.
  Frame f{};
  f.scaleX = (1.0 / c.downsampleDen) * c.parDen / c.parNum;
  f.scaleY = 1.0 / c.downsampleDen;
  f.ax = c.ax / f.scaleX;
  f.ay = c.ay / f.scaleY;
  const double ux = c.bx / f.scaleX - f.ax;
  const double uy = c.by / f.scaleY - f.ay;
  f.length = std::hypot(ux, uy);
  f.dirX = ux / f.length;
  f.dirY = uy / f.length;
  f.amount = c.slider * 0.005;
  f.high = c.high;

  int sampled = 0, cleared = 0, copied = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const size_t offset =
          static_cast<size_t>(y) * static_cast<size_t>(rowbytes) + pixelBytes * static_cast<size_t>(x);
      const uint8_t* out = host.outputPixels.data() + offset;
      const uint8_t* source = host.inputPixels.data() + offset;
      const bool inExtent = x >= extent[0] && x < extent[2] && y >= extent[1] && y < extent[3];
      if (!inExtent) {
        EXPECT_EQ(std::memcmp(out, outputBefore.data() + offset, pixelBytes), 0) << "(" << x << ", " << y << ")";
        continue;
      }
      const Expected e = Expect(f, x, y);
      const auto call = host.samples.find({x, y});
      if (e.borderline) {
        sampled += call != host.samples.end() ? 1 : 0;
        continue;
      }
      SCOPED_TRACE(::testing::Message() << "pixel (" << x << ", " << y << ")");
      if (e.kind != Expected::kSample) {
        EXPECT_EQ(call, host.samples.end()) << "sampled where it should not be";
        EXPECT_EQ(std::memcmp(out + (c.deep ? 2 : 1), source + (c.deep ? 2 : 1), pixelBytes - (c.deep ? 2 : 1)), 0);
        const uint32_t alpha = c.deep ? Get<uint16_t>(out, 0) : out[0];
        const uint32_t inputAlpha = c.deep ? Get<uint16_t>(source, 0) : source[0];
        EXPECT_EQ(alpha, e.kind == Expected::kClear ? 0u : inputAlpha);
        (e.kind == Expected::kClear ? cleared : copied)++;
        continue;
      }
      ++sampled;
      ASSERT_NE(call, host.samples.end()) << "not sampled";
      const SampleCall& s = call->second;
      // Truncation of values that land within rounding of a whole number may go either way.
      EXPECT_NEAR(s.x, e.x, 1);
      EXPECT_NEAR(s.y, e.y, 1);
      EXPECT_NEAR(s.xRadius, e.xRadius, 1);
      EXPECT_NEAR(s.yRadius, e.yRadius, 1);
      EXPECT_NEAR(s.area, e.area, 8);
      EXPECT_TRUE(s.srcIsInput) << "the sampling block's src is not the input layer";
      const uint32_t alpha = c.deep ? Get<uint16_t>(out, 0) : out[0];
      const double maxAlpha = c.deep ? 32768 : 255;
      EXPECT_NEAR(alpha, std::trunc(maxAlpha * e.keep), 1);
      const uint32_t red = c.deep ? Get<uint16_t>(out, 2) : out[1];
      EXPECT_EQ(red, 11u) << "the sampler's pixel is the output";
    }
  }
  EXPECT_EQ(host.samples.size(), static_cast<size_t>(sampled)) << "samples outside the extent or the band";
  // Each case reaches every kind of pixel, so none of the checks above is empty.
  EXPECT_GT(sampled, 20);
  EXPECT_GT(cleared, 5);
  EXPECT_GT(copied, 20);
  if (c.high) {
    bool radiiDiffer = false;
    for (const auto& [pixel, s] : host.samples) {
      radiiDiffer = radiiDiffer || (s.xRadius != s.yRadius && s.area != s.xRadius && s.area != s.yRadius);
    }
    EXPECT_TRUE(radiiDiffer) << "no sample tells x_radius, y_radius and area apart";
  }
}

// The pixel function the module hands a host that answers the kernel level suite with 0 (x86-64) or 3 (x86-64-v3),
// and one that has no such suite, as the compositing host: the baseline's where the answer is 0 and the processor
// has more, the processor's otherwise.
TEST(HostBytes, TheKernelLevelSuiteHoldsThePixelFunctionsToItsAnswer) {
  constexpr int32_t kSide = 16;
  const bool v3 = ProcessorSimdLevel() == SimdLevel::kV3;
  for (const bool deep : {false, true}) {
    for (const bool high : {false, true}) {
      SCOPED_TRACE(std::string(deep ? "16-bit " : "8-bit ") + (high ? "high" : "draft"));
      std::map<int32_t, const void*> functions;  // by answer
      for (const int32_t answer : {-1, 0, 3}) {
        RawHost host;
        Wire(host);
        host.kernelLevel = answer;
        uint8_t* in = host.inData.data();
        Put<int32_t>(in, at::kInQuality, high ? 1 : 0);
        Put<uint32_t>(in, at::kInTimeScale, 24);
        Put<int32_t>(in, at::kInWidth, kSide);
        Put<int32_t>(in, at::kInHeight, kSide);
        PutRect(in, at::kInExtentHint, 0, 0, kSide, kSide);
        for (const size_t ratio : {at::kInDownsampleX, at::kInDownsampleY, at::kInPixelAspect}) {
          Put<int32_t>(in, ratio, 1);
          Put<uint32_t>(in, ratio + 4, 1);
        }
        host.ax = Fixed(3);
        host.ay = Fixed(8);
        host.bx = Fixed(13);
        host.by = Fixed(8);
        host.slider = Fixed(100);
        const auto rowbytes = static_cast<int32_t>(kSide * (deep ? 8 : 4));
        host.inputPixels.assign(static_cast<size_t>(rowbytes) * kSide, 0x40);
        host.outputPixels.assign(host.inputPixels.size(), 0);
        for (auto [world, pixels] : {std::pair{host.inputWorld(), host.inputPixels.data()},
                                     std::pair{host.output.data(), host.outputPixels.data()}}) {
          Put<int32_t>(world, at::kWorldFlags, deep ? 3 : 2);
          Put(world, at::kWorldData, static_cast<void*>(pixels));
          Put(world, at::kWorldRowbytes, rowbytes);
          Put(world, at::kWorldWidth, kSide);
          Put(world, at::kWorldHeight, kSide);
          PutRect(world, at::kWorldExtentHint, 0, 0, kSide, kSide);
        }
        ASSERT_EQ(Send(host, 11), PF_Err_NONE) << "answer " << answer;
        ASSERT_EQ(host.pixelFunctions.size(), 1u) << "answer " << answer;
        EXPECT_EQ(host.acquired, host.released) << "answer " << answer;
        functions[answer] = host.pixelFunctions[0];
      }
      EXPECT_EQ(functions[3], functions[-1]);
      EXPECT_EQ(functions[0] != functions[3], v3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostBytesRender,
                         ::testing::Values(
                             //          name           deep   high   par      ds  A             B             slider
                             RenderCase{"Bits8High", false, true, 2, 1, 1, 6.25, 5.5, 31.75, 21.0, 180},
                             RenderCase{"Bits16High", true, true, 2, 1, 1, 6.25, 5.5, 31.75, 21.0, 180},
                             RenderCase{"Bits8Draft", false, false, 1, 1, 1, 5.0, 20.0, 34.5, 6.0, 120},
                             RenderCase{"Bits16HalfResolution", true, true, 1, 2, 2, 4.0, 3.0, 18.0, 12.0, 200}),
                         [](const ::testing::TestParamInfo<RenderCase>& row) { return std::string(row.param.name); });

}  // namespace
