// What the module hands to the host's callbacks, seen by wrapping them: the check-outs' times, order and records,
// the host's square root, the copy's rectangles, and the sampler's position, footprint and area (which the
// stand-in samplers take but do not weigh, so only a look at the call shows them).
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "HostCallbacks.h"
#include "ModuleFixture.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::Host;
using effecthost::World;

struct Checkout {
  PF_ParamIndex index;
  A_long time;
  A_long step;
  A_u_long scale;
  bool cleared;  // every byte of the record was zero when it reached the host
  const PF_ParamDef* record;
};

struct Copy {
  const void* srcData;
  const void* dstData;
  bool noRects;
};

struct Sample {
  bool deep;
  PF_Fixed x, y;
  PF_SampPB block;
  void* srcData;  // read during the call: block.src points into the host's parameter array of that command
};

// Wraps one host's callbacks while it lives; every wrapped call goes on to the host's own. One at a time: the square
// root has no effect reference to tell hosts apart.
class CallLog {
 public:
  explicit CallLog(Host& host) : host_(host), inter_(host.inData().inter), utils_(*host.inData().utils) {
    current_ = this;
    host.inData().inter.checkout_param = CheckoutParam;
    host.inData().inter.checkin_param = CheckinParam;
    host.inData().utils->ansi.sqrt = Sqrt;
    host.inData().utils->ansi.sprintf = Sprintf;
    host.inData().utils->copy = CopyWorld;
    host.inData().utils->area_sample = AreaSample8;
    host.inData().utils->area_sample16 = AreaSample16;
  }
  ~CallLog() {
    host_.inData().inter = inter_;
    *host_.inData().utils = utils_;
    current_ = nullptr;
  }
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  std::vector<Checkout> checkouts;
  std::vector<const PF_ParamDef*> checkins;
  std::vector<double> sqrtArguments;
  double sqrtAnswer = -1.0;  // below 0: the host's own answer
  std::vector<Copy> copies;
  std::vector<Sample> samples;
  std::vector<const A_char*> sprintfBuffers;

 private:
  static PF_Err CheckoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale,
                              PF_ParamDef* param) {
    static const PF_ParamDef kZero{};
    current_->checkouts.push_back(
        Checkout{index, time, step, scale, std::memcmp(param, &kZero, sizeof kZero) == 0, param});
    return current_->inter_.checkout_param(ref, index, time, step, scale, param);
  }
  static PF_Err CheckinParam(PF_ProgPtr ref, PF_ParamDef* param) {
    current_->checkins.push_back(param);
    return current_->inter_.checkin_param(ref, param);
  }
  static double Sqrt(double x) {
    current_->sqrtArguments.push_back(x);
    return current_->sqrtAnswer >= 0.0 ? current_->sqrtAnswer : current_->utils_.ansi.sqrt(x);
  }
  // Formats as the host's own does: without a limit.
  static A_long Sprintf(A_char* buffer, const A_char* format, ...) {
    current_->sprintfBuffers.push_back(buffer);
    va_list args;
    va_start(args, format);
    const int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
  }
  static PF_Err CopyWorld(PF_ProgPtr ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect,
                          PF_Rect* dstRect) {
    current_->copies.push_back(Copy{src->data, dst->data, srcRect == nullptr && dstRect == nullptr});
    return current_->utils_.copy(ref, src, dst, srcRect, dstRect);
  }
  static PF_Err AreaSample8(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* block, PF_Pixel8* out) {
    current_->Record(false, x, y, *block);
    return current_->utils_.area_sample(ref, x, y, block, out);
  }
  static PF_Err AreaSample16(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* block, PF_Pixel16* out) {
    current_->Record(true, x, y, *block);
    return current_->utils_.area_sample16(ref, x, y, block, out);
  }
  void Record(bool deep, PF_Fixed x, PF_Fixed y, const PF_SampPB& block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    samples.push_back(Sample{deep, x, y, block, block.src != nullptr ? block.src->data : nullptr});
  }

  static inline CallLog* current_ = nullptr;
  Host& host_;
  const PF_InteractCallbacks inter_;
  const PF_UtilCallbacks utils_;
  std::mutex mutex_;
};

TEST(HostCalls, CheckoutsAskForTheCurrentTimeInOrderWithClearedRecords) {
  for (double slider : {100.0, 0.0}) {
    SCOPED_TRACE(slider);
    Host host(skarveltest::LoadedModule());
    host.SetTime(48, 2, 24);
    host.SetSlider(PARAM_AMOUNT, slider);
    World input(32, 16, false);
    World output(32, 16, false);
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    CallLog log(host);
    ASSERT_EQ(host.Render(input, output), PF_Err_NONE);

    ASSERT_EQ(log.checkouts.size(), 3u);
    const PF_ParamIndex order[] = {PARAM_POINT_A, PARAM_POINT_B, PARAM_AMOUNT};
    for (size_t i = 0; i < 3; ++i) {
      const Checkout& c = log.checkouts[i];
      EXPECT_EQ(c.index, order[i]);
      EXPECT_EQ(c.time, 48);
      EXPECT_EQ(c.step, 2);
      EXPECT_EQ(c.scale, 24u);
      EXPECT_TRUE(c.cleared) << "check-out " << i;
    }
    // Each record goes back to the host before the next is asked for.
    ASSERT_EQ(log.checkins.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(log.checkins[i], log.checkouts[i].record);
    }
  }
}

TEST(HostCalls, AboutTextIsFormattedByTheHostIntoReturnMsg) {
  Host host(skarveltest::LoadedModule());
  CallLog log(host);
  ASSERT_EQ(host.About(), PF_Err_NONE);
  ASSERT_FALSE(log.sprintfBuffers.empty());
  EXPECT_EQ(log.sprintfBuffers.back(), host.outData().return_msg);
  EXPECT_EQ(std::string(host.outData().return_msg).rfind("Ostrello 1.9.1\r", 0), 0u);
}

// A (250, 250) and B (750, 250) at half resolution: 500 frame units apart, so the host is asked for the root of
// 250000. Answering 0.001 is not closer than a thousandth; one step less is.
TEST(HostCalls, LengthIsTheHostsSquareRootAndAThousandthIsNotCopied) {
  struct Row {
    const char* name;
    double answer;  // below 0: the host's own
    bool copied;
  };
  const Row rows[] = {{"the host's own root", -1.0, false},
                      {"exactly 0.001", 0.001, false},
                      {"just under 0.001", std::nextafter(0.001, 0.0), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Host host(skarveltest::LoadedModule());
    host.SetDownsample(PF_RationalScale{1, 2}, PF_RationalScale{1, 2});
    host.SetPoint(PARAM_POINT_A, 250, 250);
    host.SetPoint(PARAM_POINT_B, 750, 250);
    host.SetSlider(PARAM_AMOUNT, 100);
    World input(500, 250, false);
    World output(500, 250, false);
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    CallLog log(host);
    log.sqrtAnswer = row.answer;
    ASSERT_EQ(host.Render(input, output), PF_Err_NONE);
    ASSERT_EQ(log.sqrtArguments.size(), 1u);
    EXPECT_EQ(log.sqrtArguments[0], 250000.0);
    EXPECT_EQ(host.counters.copies, row.copied ? 1 : 0);
    EXPECT_EQ(host.counters.iterates, row.copied ? 0 : 1);
  }
}

TEST(HostCalls, CopyTakesTheWholeWorldsWithoutRectangles) {
  struct Row {
    const char* name;
    double bx;
    double slider;
  };
  for (const Row& row : {Row{"slider 0", 24, 0}, Row{"coinciding points", 8, 100}}) {
    SCOPED_TRACE(row.name);
    Host host(skarveltest::LoadedModule());
    host.SetPoint(PARAM_POINT_A, 8, 8);
    host.SetPoint(PARAM_POINT_B, row.bx, 8);
    host.SetSlider(PARAM_AMOUNT, row.slider);
    World input(32, 16, true);
    World output(32, 16, true);
    output.SetExtent(PF_LRect{4, 4, 8, 8});
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    CallLog log(host);
    ASSERT_EQ(host.Render(input, output), PF_Err_NONE);
    ASSERT_EQ(log.copies.size(), 1u);
    EXPECT_EQ(log.copies[0].srcData, input.world().data);
    EXPECT_EQ(log.copies[0].dstData, output.world().data);
    EXPECT_TRUE(log.copies[0].noRects);
  }
}

// One output pixel at a time, so the one sampler call is that pixel's. Positions are 16.16 world units truncated
// towards zero; where the hand-worked position is a whole number, floating point may land one unit below it.
TEST(HostCalls, SamplerGetsThePositionFootprintAndAreaWorkedByHand) {
  struct Row {
    const char* name;
    A_long quality;
    double ax, ay, bx, by;  // layer pixels
    double slider;
    PF_RationalScale downsampleX;
    A_long width, height;
    A_long x, y;  // the output pixel
    PF_Fixed sourceX, sourceY;
    bool wholeNumber;  // sourceX and sourceY are exact in the geometry; accept one unit less
    PF_Fixed xRadius, yRadius, area;
  };
  constexpr PF_RationalScale kFull{1, 1};
  const Row rows[] = {
      // Length 500, amount 0.5. At (500, 450): s = 0.5, n = 0.4, v = smooth(0.6) = 0.648, shift 162, source
      // (500, 288). Footprint w = 2 x (1 - 0.648) = 0.704; radiusX = 0, radiusY = 0.5:
      // y_radius = 0.704 x 0.5 x 65536 + 32768 = 55836.7; area = (32768 x 55836 >> 16) x 4.
      {"worked example below the axis, high", PF_Quality_HI, 250, 250, 750, 250, 100, kFull, 1000, 500, 500, 450,
       500 * 65536, 288 * 65536, true, 32768, 55836, 111672},
      {"worked example above the axis, draft", PF_Quality_LO, 250, 250, 750, 250, 100, kFull, 1000, 500, 500, 50,
       500 * 65536, 212 * 65536, true, 0, 0, 0},
      {"any quality but high is draft", -1, 250, 250, 750, 250, 100, kFull, 1000, 500, 500, 450, 500 * 65536,
       288 * 65536, true, 0, 0, 0},
      // Frame units: A (0, 0), B (400, 300), length 500, direction (0.8, 0.6); world pixels are two frame units
      // across. World pixel (40, 310) is frame (80, 310): 200 units off the axis's middle (n = 0.4, v = 0.648);
      // shift 162 along (0.6, -0.8) gives frame (177.2, 180.4), world (88.6, 180.4). radiusX = 0.6 x 0.5 pairs
      // with the horizontal 32768 per frame unit, radiusY = 0.8 x 0.5 with the vertical 65536:
      // x_radius = 0.704 x 0.3 x 32768 + 32768 = 39688.6, y_radius = 0.704 x 0.4 x 65536 + 32768 = 51222.9.
      {"diagonal axis, half resolution across", PF_Quality_HI, 0, 0, 400, 300, 100, PF_RationalScale{1, 2}, 200, 400,
       40, 310, 5806489, 11822694, false, 39688, 51222, 124076},  // (39688 x 51222 >> 16) x 4
      // Slider 250 (amount 1.25), length 100. At (100, 110): n = 0.6, v = smooth(0.4) = 0.352, shift 44, source
      // (100, 66); w = 0.704, y_radius = 0.704 x 1.25 x 65536 + 32768 = 90439.7. 32768 x 90439 passes 2^31: the
      // area is formed at 64 bits, (32768 x 90439 >> 16) x 4 = 45219 x 4.
      {"radii whose product passes 32 bits", PF_Quality_HI, 50, 50, 150, 50, 250, kFull, 200, 120, 100, 110,
       100 * 65536, 66 * 65536, true, 32768, 90439, 180876},
      // An axis on the largest 16.16 position (the host saturates 32768 to it), 2000 long, slider 0.2: the pixel
      // next to it is inside the soft edge (depth (2 - 1) / 1.414) and is pushed 2 pixels across the axis, to
      // 32769, past what 16.16 holds: the position saturates. Radii of 32768 give an area of 65536.
      {"source past the 16.16 range across", PF_Quality_HI, 32768, -1000, 32768, 1000, 0.2, kFull, 32768, 1, 32767, 0,
       2147483647, 0, false, 32768, 32768, 65536},
      {"source past the 16.16 range down", PF_Quality_HI, -1000, 32768, 1000, 32768, 0.2, kFull, 1, 32768, 0, 32767, 0,
       2147483647, false, 32768, 32768, 65536},
  };
  for (const Row& row : rows) {
    for (bool deep : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (deep ? ", 16-bit" : ", 8-bit"));
      Host host(skarveltest::LoadedModule());
      host.SetThreads(1);
      host.inData().quality = row.quality;
      host.SetDownsample(row.downsampleX, PF_RationalScale{1, 1});
      host.SetPoint(PARAM_POINT_A, row.ax, row.ay);
      host.SetPoint(PARAM_POINT_B, row.bx, row.by);
      host.SetSlider(PARAM_AMOUNT, row.slider);
      World input(row.width, row.height, deep);
      World output(row.width, row.height, deep);
      output.SetExtent(PF_LRect{row.x, row.y, row.x + 1, row.y + 1});
      ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
      ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
      CallLog log(host);
      ASSERT_EQ(host.Render(input, output), PF_Err_NONE);

      ASSERT_EQ(log.samples.size(), 1u);
      const Sample& s = log.samples[0];
      EXPECT_EQ(s.deep, deep);
      const PF_Fixed slack = row.wholeNumber ? 1 : 0;
      EXPECT_GE(s.x, row.sourceX - slack);
      EXPECT_LE(s.x, row.sourceX);
      EXPECT_GE(s.y, row.sourceY - slack);
      EXPECT_LE(s.y, row.sourceY);
      EXPECT_EQ(s.block.x_radius, row.xRadius);
      EXPECT_EQ(s.block.y_radius, row.yRadius);
      EXPECT_EQ(s.block.area, row.area);
      EXPECT_EQ(s.srcData, input.world().data);
      // Nothing else in the block is set: every byte after src is zero, padding included.
      const auto* bytes = reinterpret_cast<const unsigned char*>(&s.block);
      for (size_t at = offsetof(PF_SampPB, samp_behave); at < sizeof(PF_SampPB); ++at) {
        EXPECT_EQ(bytes[at], 0) << "byte " << at << " of the sampling block";
      }
    }
  }
}

// Our host's answer to the kernel level suite is the level its samplers run: the processor's, or the baseline where
// SKARVEL_SIMD says x86-64 (the baseline run of these tests), so one setting holds both.
TEST(KernelLevel, OurHostAnswersTheLevelItsSamplersRun) {
  const char* setting = std::getenv("SKARVEL_SIMD");
  const SimdLevel expected =
      setting != nullptr && std::string(setting) == "x86-64" ? SimdLevel::kBaseline : ProcessorSimdLevel();
  const SPBasicSuite* basic = effecthost::BasicSuite();
  const void* suite = nullptr;
  ASSERT_EQ(basic->AcquireSuite(kSkarvelHostKernelLevelSuite, kSkarvelHostKernelLevelSuiteVersion1, &suite), 0);
  ASSERT_NE(suite, nullptr);
  EXPECT_EQ(static_cast<const SkarvelHostKernelLevelSuite1*>(suite)->highest_level(), static_cast<A_long>(expected));
  EXPECT_EQ(basic->ReleaseSuite(kSkarvelHostKernelLevelSuite, kSkarvelHostKernelLevelSuiteVersion1), 0);
  const effecthost::SamplerVersion samplers = effecthost::SamplersFor(expected);
  Host host(skarveltest::LoadedModule());
  EXPECT_EQ(host.inData().utils->area_sample, samplers.area8);
  EXPECT_EQ(host.inData().utils->area_sample16, samplers.area16);
}

}  // namespace
