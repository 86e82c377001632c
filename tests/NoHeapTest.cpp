// The module allocates nothing on the heap: every command is run with the allocation probe armed, and no
// allocation may have the module's code as its nearest caller. What the host allocates meanwhile (its pool, on the
// first render) is the host's and counted apart.
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "AllocationProbe.h"
#include "ModuleFixture.h"
#include "Registration.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::Host;
using effecthost::PixelDepth;
using effecthost::World;

class NoHeap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(allocprobe::Locate(reinterpret_cast<void*>(skarveltest::LoadedModule().mainEntry())))
        << "cannot find the module's or the program's code";
  }
};

struct Measured {
  PF_Err err;
  allocprobe::Counts counts;
};

Measured Measure(const std::function<PF_Err()>& command) {
  allocprobe::Arm();
  const PF_Err err = command();
  return Measured{err, allocprobe::Disarm()};
}

void SetOpening(Host& host) {
  host.SetPoint(PARAM_POINT_A, 6, 20);
  host.SetPoint(PARAM_POINT_B, 58, 20);
  host.SetSlider(PARAM_AMOUNT, 150);
}

// The probe works: the program's own allocation is seen as the host's, and the one allocation the module may
// cause (the C++ runtime's exception object when a suite is missing, exempt) is seen as the module's.
TEST_F(NoHeap, ProbeAttributesAllocationsToTheirCaller) {
  static void* volatile kept = nullptr;
  const Measured own = Measure([] {
    kept = ::operator new(24);
    return PF_Err_NONE;
  });
  ::operator delete(kept);
  EXPECT_GE(own.counts.host, 1);
  EXPECT_EQ(own.counts.module, 0);

  Host host(skarveltest::LoadedModule());
  SetOpening(host);
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
  host.faults.withheldSuite = kPFIterate8Suite;
  World input(16, 16, false);
  World output(16, 16, false);
  const Measured thrown = Measure([&] { return host.Render(input, output); });
  EXPECT_EQ(thrown.err, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_GE(thrown.counts.module, 1) << "the exception object of the missing suite went unseen";
}

TEST_F(NoHeap, NoCommandAllocatesInTheModule) {
  struct Row {
    std::string name;
    std::function<PF_Err(Host&)> command;
    PF_Err expected = PF_Err_NONE;
  };
  const auto render = [](PixelDepth depth, bool high, int threads, double slider,
                         const std::function<void(Host&)>& adjust) {
    return [=](Host& host) {
      SetOpening(host);
      host.SetSlider(PARAM_AMOUNT, slider);
      host.SetQuality(high);
      host.SetThreads(threads);
      if (adjust) {
        adjust(host);
      }
      EXPECT_EQ(host.GlobalSetup(), PF_Err_NONE);
      EXPECT_EQ(host.ParamsSetup(), PF_Err_NONE);
      World input(64, 40, depth);
      effecthost::FillPositionRamp(input);
      World output(64, 40, depth);
      output.SetExtent(PF_LRect{2, 3, 60, 38});
      const Measured m = Measure([&] { return host.Render(input, output); });
      if (m.counts.module != 0) {
        ADD_FAILURE() << "the module allocated " << m.counts.module << " times; first from\n"
                      << allocprobe::FirstModuleStack();
      }
      return m.err;
    };
  };
  const auto measureAlone = [](PF_Cmd cmd) {
    return [cmd](Host& host) {
      const Measured m = Measure([&] { return host.Command(cmd); });
      if (m.counts.module != 0) {
        ADD_FAILURE() << "the module allocated " << m.counts.module << " times; first from\n"
                      << allocprobe::FirstModuleStack();
      }
      return m.err;
    };
  };
  const effecthost::Faults kFaults;  // the codes each fault answers with
  const Row rows[] = {
      {"about", measureAlone(PF_Cmd_ABOUT)},
      {"about over a full return_msg",
       [&](Host& host) {
         std::memset(host.outData().return_msg, 'q', 255);
         host.outData().return_msg[255] = '\0';
         return measureAlone(PF_Cmd_ABOUT)(host);
       }},
      {"global setup", measureAlone(PF_Cmd_GLOBAL_SETUP)},
      // The host's callback keeps the strings it is given: those allocations are the host's.
      {"registration",
       [](Host&) {
         effecthost::Registration registration;
         std::string error;
         const Measured m =
             Measure([&] { return effecthost::Register(skarveltest::LoadedModule(), &registration, &error); });
         EXPECT_EQ(m.counts.module, 0) << allocprobe::FirstModuleStack();
         EXPECT_GE(m.counts.host, 1);
         return m.err;
       }},
      {"parameter setup", measureAlone(PF_Cmd_PARAMS_SETUP)},
      {"render 8-bit draft", render(PixelDepth::k8, false, 1, 150, nullptr)},
      {"render 8-bit high, 4 iterate threads", render(PixelDepth::k8, true, 4, 150, nullptr)},
      {"render 16-bit draft, 4 iterate threads", render(PixelDepth::k16, false, 4, 150, nullptr)},
      {"render 16-bit high", render(PixelDepth::k16, true, 1, 150, nullptr)},
      {"render float draft, 4 iterate threads", render(PixelDepth::kFloat, false, 4, 150, nullptr)},
      {"render float high", render(PixelDepth::kFloat, true, 1, 150, nullptr)},
      {"render float, sampler fails",
       render(PixelDepth::kFloat, true, 1, 150, [](Host& h) { h.faults.failSampleAtCall = 5; }), kFaults.sampleError},
      {"render, slider 0", render(PixelDepth::k8, true, 1, 0, nullptr)},
      {"render, coinciding points", render(PixelDepth::k16, false, 1, 150,
                                           [](Host& h) {
                                             h.SetPoint(PARAM_POINT_A, 30, 20);
                                             h.SetPoint(PARAM_POINT_B, 30, 20);
                                           })},
      {"render, check-out of the slider fails",
       render(PixelDepth::k8, true, 1, 150, [](Host& h) { h.faults.failCheckoutOf = PARAM_AMOUNT; }),
       kFaults.checkoutError},
      {"render, sampler fails", render(PixelDepth::k16, true, 1, 150, [](Host& h) { h.faults.failSampleAtCall = 5; }),
       kFaults.sampleError},
      {"render, iterate fails", render(PixelDepth::k8, false, 1, 150, [](Host& h) { h.faults.failIterate = true; }),
       kFaults.iterateError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Host host(skarveltest::LoadedModule());
    EXPECT_EQ(row.command(host), row.expected);
  }
}

// Past the first render, which starts the host's pool, a render allocates nothing on the host's side either: no
// parameter arrays, no threads, no job objects, on any of iterate's threads.
TEST_F(NoHeap, RendersAfterTheFirstAllocateNothingInTheHost) {
  for (const PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
    SCOPED_TRACE(depth == PixelDepth::kFloat ? "float" : depth == PixelDepth::k16 ? "16-bit" : "8-bit");
    Host host(skarveltest::LoadedModule());
    SetOpening(host);
    host.SetThreads(4);
    World input(64, 40, depth);
    effecthost::FillPositionRamp(input);
    World output(64, 40, depth);
    ASSERT_EQ(host.Render(input, output), PF_Err_NONE);
    for (int frame = 0; frame < 3; ++frame) {
      const Measured m = Measure([&] { return host.Render(input, output); });
      EXPECT_EQ(m.err, PF_Err_NONE);
      EXPECT_EQ(m.counts.host + m.counts.module + m.counts.unattributed, 0) << "frame " << frame;
    }
  }
}

}  // namespace
