// Every host call the module makes, failing in turn: the command's result, what the output world may show
// afterwards, and that everything acquired or checked out was given back.
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "host/RowIterate.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::Faults;
using effecthost::Host;
using effecthost::PixelDepth;
using effecthost::World;

enum class Command { kParamsSetup, kRender };

// Which branch of frame setup the render takes when nothing fails.
enum class Scene { kOpening, kSliderZero, kCoincidingPoints };

// What the output world may show after the command, compared byte for byte with its state before the call.
enum class Output {
  kUnchanged,          // every byte, padding and the whole world outside the extent included
  kUnchangedOutside,   // pixels inside the extent may have been written before the failure; nothing else
  kAsWithoutTheFault,  // the fault is not the module's business: the same bytes as a clean render
  kNoWorld,            // parameter setup takes no world
};

// A render of the same scene with no fault: its bytes, and how often it called the sampler.
struct Clean {
  World::Bytes bytes;
  int64_t samples = 0;
};

struct Row {
  std::string name;
  Command command;
  PixelDepth depth;
  bool high;
  Scene scene;
  std::function<void(Faults&, const Clean&)> fault;
  std::function<PF_Err(const Faults&)> result;
  Output output;
};

constexpr A_long kWidth = 48;
constexpr A_long kHeight = 24;
// The extent leaves a border on every side, so a write outside it shows.
constexpr PF_LRect kExtent{4, 2, 44, 21};
constexpr int kThreads = 3;

void SetUpScene(Host& host, const Row& row) {
  host.SetThreads(kThreads);
  host.SetQuality(row.high);
  switch (row.scene) {
    case Scene::kOpening:
      host.SetPoint(PARAM_POINT_A, 6, 12);
      host.SetPoint(PARAM_POINT_B, 42, 12);
      host.SetSlider(PARAM_AMOUNT, 100);
      break;
    case Scene::kSliderZero:
      host.SetPoint(PARAM_POINT_A, 6, 12);
      host.SetPoint(PARAM_POINT_B, 42, 12);
      host.SetSlider(PARAM_AMOUNT, 0);
      break;
    case Scene::kCoincidingPoints:
      host.SetPoint(PARAM_POINT_A, 20, 12);
      host.SetPoint(PARAM_POINT_B, 20, 12);
      host.SetSlider(PARAM_AMOUNT, 100);
      break;
  }
}

World Input(PixelDepth depth) {
  World input(kWidth, kHeight, depth);
  effecthost::FillPositionRamp(input);
  return input;
}

// Neither the input nor anything the effect makes: a write anywhere shows.
World FreshOutput(PixelDepth depth) {
  World output(kWidth, kHeight, depth);
  for (A_long y = 0; y < kHeight; ++y) {
    std::memset(output.Row8(y), 0x3C, static_cast<size_t>(kWidth * output.pixelBytes()));
  }
  output.SetExtent(kExtent);
  return output;
}

Clean RenderClean(const Row& row) {
  Host host(skarveltest::LoadedModule());
  SetUpScene(host, row);
  World input = Input(row.depth);
  World output = FreshOutput(row.depth);
  EXPECT_EQ(host.Render(input, output), PF_Err_NONE);
  return Clean{output.bytes(), host.counters.samples.load()};
}

// The first byte that differs outside the extent (padding counts as outside), or -1.
ptrdiff_t FirstChangeOutside(const World& world, const World::Bytes& before) {
  const World::Bytes& after = world.bytes();
  const size_t rowBytes = static_cast<size_t>(world.world().rowbytes);
  for (size_t i = 0; i < after.size(); ++i) {
    const auto y = static_cast<A_long>(i / rowBytes);
    const auto x = static_cast<A_long>((i % rowBytes) / static_cast<size_t>(world.pixelBytes()));
    const bool inside = y >= kExtent.top && y < kExtent.bottom && x >= kExtent.left && x < kExtent.right;
    if (!inside && after[i] != before[i]) {
      return static_cast<ptrdiff_t>(i);
    }
  }
  return -1;
}

std::string Depth(PixelDepth depth) {
  return depth == PixelDepth::kFloat ? "float" : depth == PixelDepth::k16 ? "16-bit" : "8-bit";
}

// The suite a depth's render acquires, and one of another depth's that it has no use for.
std::string OwnSuite(PixelDepth depth) {
  return depth == PixelDepth::kFloat ? kSkarvelHostFloatSuite
         : depth == PixelDepth::k16  ? kPFIterate16Suite
                                     : kPFIterate8Suite;
}
std::string OtherSuite(PixelDepth depth) { return depth == PixelDepth::k8 ? kPFIterate16Suite : kPFIterate8Suite; }

PF_Err BadCallbackParam(const Faults&) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err NoError(const Faults&) { return PF_Err_NONE; }

std::vector<Row> FaultTable() {
  std::vector<Row> rows;
  for (PF_ParamIndex index : {PARAM_POINT_A, PARAM_POINT_B, PARAM_AMOUNT}) {
    rows.push_back({"add_param refused at index " + std::to_string(index), Command::kParamsSetup, PixelDepth::k8, false,
                    Scene::kOpening, [index](Faults& f, const Clean&) { f.refuseAddParamAt = index; },
                    [](const Faults& f) { return f.addParamError; }, Output::kNoWorld});
  }
  for (const PixelDepth pixelDepth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
    const std::string depth = Depth(pixelDepth);
    const char* const names[] = {"", "Point A", "Point B", "slider"};
    for (PF_ParamIndex index : {PARAM_POINT_A, PARAM_POINT_B, PARAM_AMOUNT}) {
      rows.push_back({depth + ": check-out of " + names[index] + " fails", Command::kRender, pixelDepth, true,
                      Scene::kOpening, [index](Faults& f, const Clean&) { f.failCheckoutOf = index; },
                      [](const Faults& f) { return f.checkoutError; }, Output::kUnchanged});
    }
    rows.push_back({depth + ": every check-in fails, which changes nothing", Command::kRender, pixelDepth, true,
                    Scene::kOpening, [](Faults& f, const Clean&) { f.failCheckin = true; }, NoError,
                    Output::kAsWithoutTheFault});
    rows.push_back({depth + ": copy fails on the slider-0 path", Command::kRender, pixelDepth, false,
                    Scene::kSliderZero, [](Faults& f, const Clean&) { f.failCopy = true; },
                    [](const Faults& f) { return f.copyError; }, Output::kUnchanged});
    rows.push_back({depth + ": copy fails on the coinciding-points path", Command::kRender, pixelDepth, false,
                    Scene::kCoincidingPoints, [](Faults& f, const Clean&) { f.failCopy = true; },
                    [](const Faults& f) { return f.copyError; }, Output::kUnchanged});
    rows.push_back({depth + ": iterate fails", Command::kRender, pixelDepth, true, Scene::kOpening,
                    [](Faults& f, const Clean&) { f.failIterate = true; },
                    [](const Faults& f) { return f.iterateError; }, Output::kUnchanged});
    const std::string own = OwnSuite(pixelDepth);
    const std::string other = OtherSuite(pixelDepth);
    rows.push_back({depth + ": its iterate suite withheld", Command::kRender, pixelDepth, true, Scene::kOpening,
                    [own](Faults& f, const Clean&) { f.withheldSuite = own; }, BadCallbackParam, Output::kUnchanged});
    rows.push_back({depth + ": its iterate suite acquired as null", Command::kRender, pixelDepth, true, Scene::kOpening,
                    [own](Faults& f, const Clean&) { f.nullSuite = own; }, BadCallbackParam, Output::kUnchanged});
    rows.push_back({depth + ": the other depth's suite withheld, which it does not use", Command::kRender, pixelDepth,
                    true, Scene::kOpening, [other](Faults& f, const Clean&) { f.withheldSuite = other; }, NoError,
                    Output::kAsWithoutTheFault});
    // Our hosts' row suite is one the effect can do without: it iterates pixel by pixel, to the same bytes.
    rows.push_back({depth + ": the row suite withheld", Command::kRender, pixelDepth, true, Scene::kOpening,
                    [](Faults& f, const Clean&) { f.withheldSuite = kSkarvelHostRowSuite; }, NoError,
                    Output::kAsWithoutTheFault});
    rows.push_back({depth + ": the row suite acquired as null", Command::kRender, pixelDepth, true, Scene::kOpening,
                    [](Faults& f, const Clean&) { f.nullSuite = kSkarvelHostRowSuite; }, NoError,
                    Output::kAsWithoutTheFault});
    rows.push_back({depth + ": null basic suite", Command::kRender, pixelDepth, true, Scene::kOpening,
                    [](Faults& f, const Clean&) { f.nullBasicSuite = true; }, BadCallbackParam, Output::kUnchanged});
    for (bool high : {false, true}) {
      struct Call {
        const char* name;
        std::function<int64_t(int64_t)> of;  // from the clean render's number of calls
      };
      const Call calls[] = {{"first", [](int64_t) { return int64_t{1}; }},
                            {"middle", [](int64_t n) { return (n + 1) / 2; }},
                            {"last", [](int64_t n) { return n; }}};
      for (const Call& call : calls) {
        auto of = call.of;
        rows.push_back({depth + (high ? " high" : " draft") + ": sampler fails at its " + call.name + " call",
                        Command::kRender, pixelDepth, high, Scene::kOpening,
                        [of](Faults& f, const Clean& clean) { f.failSampleAtCall = of(clean.samples); },
                        [](const Faults& f) { return f.sampleError; }, Output::kUnchangedOutside});
      }
    }
  }
  // The copy path needs no suite, but a host without a basic suite gets no render at all.
  rows.push_back({"8-bit: null basic suite on the slider-0 path", Command::kRender, PixelDepth::k8, false,
                  Scene::kSliderZero, [](Faults& f, const Clean&) { f.nullBasicSuite = true; }, BadCallbackParam,
                  Output::kUnchanged});
  return rows;
}

TEST(FaultTable, EveryHostFailureMapsToItsResultAndGivesEverythingBack) {
  const std::vector<Row> rows = FaultTable();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Host host(skarveltest::LoadedModule());
    ASSERT_TRUE(host.WatchSuites());
    SetUpScene(host, row);

    if (row.command == Command::kParamsSetup) {
      row.fault(host.faults, Clean{});
      host.outData().num_params = 77;
      EXPECT_EQ(host.ParamsSetup(), row.result(host.faults));
      // The parameters before the refused one stay added; none after it is tried.
      EXPECT_EQ(host.definitions().size(), static_cast<size_t>(host.faults.refuseAddParamAt - 1));
      EXPECT_EQ(host.counters.addParams, host.faults.refuseAddParamAt - 1);
      EXPECT_EQ(host.outData().num_params, 77);
    } else {
      const Clean clean = RenderClean(row);
      if (row.scene == Scene::kOpening) {
        ASSERT_GT(clean.samples, 2) << "first, middle and last must be three different calls";
      }
      ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
      ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
      row.fault(host.faults, clean);
      host.counters.Reset();
      World input = Input(row.depth);
      const World inputBefore = input;
      World output = FreshOutput(row.depth);
      const World::Bytes before = output.bytes();

      EXPECT_EQ(host.Render(input, output), row.result(host.faults));
      switch (row.output) {
        case Output::kUnchanged:
          EXPECT_EQ(output.bytes(), before);
          break;
        case Output::kUnchangedOutside:
          EXPECT_EQ(FirstChangeOutside(output, before), -1);
          break;
        case Output::kAsWithoutTheFault:
          EXPECT_EQ(output.bytes(), clean.bytes);
          break;
        case Output::kNoWorld:
          ADD_FAILURE() << "a render always has an output world";
          break;
      }
      EXPECT_EQ(input.bytes(), inputBefore.bytes()) << "the input layer is read-only";
    }
    EXPECT_EQ(host.counters.suitesAcquired, host.counters.suitesReleased);
    EXPECT_EQ(host.counters.checkouts, host.counters.checkins);
  }
  RecordProperty("rows", static_cast<int>(rows.size()));
  std::printf("fault table: %zu rows\n", rows.size());
}

// A host that hands over an input layer of a shallower depth than the output: the effect goes by the output world,
// and the host's iterate refuses input rows too short for the output's pixels instead of walking past them.
TEST(RenderFailures, InputRowsTooShortForTheOutputsDepthAreRefused) {
  struct DepthPair {
    PixelDepth input, output;
  };
  for (const DepthPair pair :
       {DepthPair{PixelDepth::k8, PixelDepth::k16}, DepthPair{PixelDepth::k16, PixelDepth::kFloat}}) {
    SCOPED_TRACE(Depth(pair.input) + " input, " + Depth(pair.output) + " output");
    Host host(skarveltest::LoadedModule());
    ASSERT_TRUE(host.WatchSuites());
    host.SetSlider(PARAM_AMOUNT, 100);
    World input(16, 8, pair.input);
    effecthost::FillPositionRamp(input);
    World output(16, 8, pair.output);
    const World::Bytes before = output.bytes();
    EXPECT_EQ(host.Render(input, output), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(output.bytes(), before);
    EXPECT_EQ(host.counters.suitesAcquired, host.counters.suitesReleased);
    EXPECT_EQ(host.counters.checkouts, host.counters.checkins);
  }
}

// A host whose checkout throws instead of answering, which the stand-in host's own never does: whatever unwinds into
// the module stops at its entry, mapped to a code, with the suites it held released.
using Checkout = decltype(PF_InteractCallbacks::checkout_param);
PF_Err ThrowBadAlloc(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_ParamDef*) { throw std::bad_alloc(); }
PF_Err ThrowErrorCode(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_ParamDef*) {
  throw PF_Err(PF_Err_INVALID_CALLBACK);
}
PF_Err ThrowOther(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_ParamDef*) {
  throw std::runtime_error("host fault");
}

TEST(RenderFailures, ExceptionsStopAtTheEntry) {
  struct ExceptionRow {
    const char* name;
    Checkout checkout;
    PF_Err expected;
  };
  const ExceptionRow rows[] = {
      {"allocation failure", ThrowBadAlloc, PF_Err_OUT_OF_MEMORY},
      {"thrown error code", ThrowErrorCode, PF_Err_INVALID_CALLBACK},
      {"anything else", ThrowOther, PF_Err_BAD_CALLBACK_PARAM},
  };
  for (const ExceptionRow& row : rows) {
    SCOPED_TRACE(row.name);
    Host host(skarveltest::LoadedModule());
    ASSERT_TRUE(host.WatchSuites());
    ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    host.inData().inter.checkout_param = row.checkout;
    World input(8, 8, false);
    World output(8, 8, false);
    const auto before = output.bytes();
    EXPECT_EQ(host.Render(input, output), row.expected);
    EXPECT_EQ(output.bytes(), before);
    EXPECT_EQ(host.counters.suitesAcquired, host.counters.suitesReleased);
  }
}

}  // namespace
