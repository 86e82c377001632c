// The frei0r filter as ffmpeg, MLT and GStreamer meet it: dlopen'ed, and driven through f0r_* alone. Its frames are
// held to the stand-in host rendering the loaded module on the same picture.
#include <dlfcn.h>
extern "C" {
#include <frei0r.h>
}
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Host.h"
#include "Module.h"
#include "ModuleFixture.h"
#include "World.h"
#include "render/ParamIndices.h"

namespace {

struct Filter {
  void* handle = nullptr;
  decltype(&f0r_construct) construct = nullptr;
  decltype(&f0r_destruct) destruct = nullptr;
  decltype(&f0r_set_param_value) setParam = nullptr;
  decltype(&f0r_get_param_value) getParam = nullptr;
  decltype(&f0r_update) update = nullptr;
};

template <class Fn>
void Find(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  ASSERT_NE(fn, nullptr) << name;
}

const Filter& LoadedFilter() {
  static const Filter filter = [] {
    Filter f;
    f.handle = dlopen(SKARVEL_FREI0R_FILTER, RTLD_NOW | RTLD_LOCAL);
    if (f.handle == nullptr) {
      ADD_FAILURE() << dlerror();
      std::abort();
    }
    Find(f.handle, "f0r_construct", f.construct);
    Find(f.handle, "f0r_destruct", f.destruct);
    Find(f.handle, "f0r_set_param_value", f.setParam);
    Find(f.handle, "f0r_get_param_value", f.getParam);
    Find(f.handle, "f0r_update", f.update);
    return f;
  }();
  return filter;
}

// An instance owned by the test.
class Instance {
 public:
  Instance(unsigned width, unsigned height) : instance_(LoadedFilter().construct(width, height)) {}
  ~Instance() { LoadedFilter().destruct(instance_); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void Set(int index, double value) { LoadedFilter().setParam(instance_, &value, index); }
  double Get(int index) {
    double value = -12345.0;
    LoadedFilter().getParam(instance_, &value, index);
    return value;
  }
  void Update(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    // A still picture's time as ffmpeg passed it: the filter must not read it.
    LoadedFilter().update(instance_, -3.8e20, reinterpret_cast<const uint32_t*>(in.data()),
                          reinterpret_cast<uint32_t*>(out.data()));
  }
  f0r_instance_t get() const { return instance_; }

 private:
  f0r_instance_t instance_;
};

// Bytes R, G, B, A that differ in every channel from pixel to pixel and row to row, alpha included.
std::vector<uint8_t> Picture(unsigned width, unsigned height) {
  std::vector<uint8_t> bytes(size_t{width} * height * 4);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint8_t* p = &bytes[(size_t{y} * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 5 + y);
      p[1] = static_cast<uint8_t>(y * 7 + x * 3);
      p[2] = static_cast<uint8_t>((x ^ y) * 11);
      p[3] = static_cast<uint8_t>(255 - (x + y) % 64);
    }
  }
  return bytes;
}

struct Settings {
  double ax = 0.25, ay = 0.5, bx = 0.75, by = 0.5;
  double amount = 0.0;  // a fraction of 250
  bool high = true;
};

void Apply(Instance& instance, const Settings& s) {
  const double values[] = {s.ax, s.ay, s.bx, s.by, s.amount, s.high ? 1.0 : 0.0};
  for (int i = 0; i < 6; ++i) {
    instance.Set(i, values[i]);
  }
}

// What the stand-in host renders from the loaded module for the same picture, written back as R, G, B, A by name.
std::vector<uint8_t> HostRender(const std::vector<uint8_t>& picture, unsigned width, unsigned height,
                                const Settings& s) {
  const auto w = static_cast<A_long>(width);
  const auto h = static_cast<A_long>(height);
  effecthost::World input(w, h, false);
  effecthost::World output(w, h, false);
  for (A_long y = 0; y < h; ++y) {
    for (A_long x = 0; x < w; ++x) {
      const uint8_t* p = &picture[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
      input.At8(x, y) = PF_Pixel8{p[3], p[0], p[1], p[2]};
    }
  }
  effecthost::Host host(skarveltest::LoadedModule());
  host.SetQuality(s.high);
  host.SetPoint(PARAM_POINT_A, s.ax * width, s.ay * height);
  host.SetPoint(PARAM_POINT_B, s.bx * width, s.by * height);
  host.SetSlider(PARAM_AMOUNT, s.amount * 250.0);
  EXPECT_EQ(host.Render(input, output), PF_Err_NONE);
  std::vector<uint8_t> bytes(picture.size());
  for (A_long y = 0; y < h; ++y) {
    for (A_long x = 0; x < w; ++x) {
      const PF_Pixel8& p = output.At8(x, y);
      uint8_t* q = &bytes[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
      q[0] = p.red;
      q[1] = p.green;
      q[2] = p.blue;
      q[3] = p.alpha;
    }
  }
  return bytes;
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, unsigned width) {
  if (a.size() != b.size()) {
    return ::testing::AssertionFailure() << "sizes differ";
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return ::testing::AssertionFailure() << "first difference at pixel (" << i / 4 % width << ", "
                                           << i / 4 / width << "), channel " << "RGBA"[i % 4];
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Frei0rFilter, FramesEqualTheHostsRender) {
  struct Case {
    const char* what;
    unsigned width, height;
    Settings settings;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, {0.0, 0.0, 1.0, 1.0, 1.0, true}},
      {"one row", 37, 1, {0.1, 0.5, 0.9, 0.5, 0.6, true}},
      {"one column", 1, 29, {0.5, 0.1, 0.5, 0.9, 0.6, false}},
      {"odd size, high quality", 67, 45, {0.2, 0.3, 0.8, 0.65, 0.72, true}},
      {"odd size, draft", 67, 45, {0.2, 0.3, 0.8, 0.65, 0.72, false}},
      {"points outside", 40, 30, {-0.5, -0.25, 1.5, 1.25, 0.4, true}},
      {"largest slider", 64, 48, {0.25, 0.5, 0.75, 0.5, 1.0, true}},
      // The effect copies instead of iterating: the frame cannot come from the render's reported rows.
      {"slider 0", 40, 30, {0.25, 0.5, 0.75, 0.5, 0.0, true}},
      {"points together", 40, 30, {0.5, 0.5, 0.5, 0.5, 0.4, false}},
      // Frames past the caches go through conversions of their own; an odd width starts rows off 16 bytes.
      {"large frame", 2053, 2049, {0.2, 0.3, 0.8, 0.65, 0.72, true}},
      {"large frame, slider 0", 2053, 2049, {0.25, 0.5, 0.75, 0.5, 0.0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> picture = Picture(c.width, c.height);
    const std::vector<uint8_t> expected = HostRender(picture, c.width, c.height, c.settings);
    Instance instance(c.width, c.height);
    Apply(instance, c.settings);
    std::vector<uint8_t> out(picture.size(), 0x5A);
    instance.Update(picture, out);
    EXPECT_TRUE(SameBytes(out, expected, c.width));
    // In place, as a host may hand the same frame in and out.
    std::vector<uint8_t> inPlace = picture;
    LoadedFilter().update(instance.get(), 0.0, reinterpret_cast<const uint32_t*>(inPlace.data()),
                          reinterpret_cast<uint32_t*>(inPlace.data()));
    EXPECT_TRUE(SameBytes(inPlace, expected, c.width));
  }
}

// Equal renders prove something only where the effect did something.
TEST(Frei0rFilter, OpensTheLayerBetweenThePoints) {
  const std::vector<uint8_t> picture = Picture(64, 48);
  Instance instance(64, 48);
  Apply(instance, Settings{0.25, 0.5, 0.75, 0.5, 0.4, true});
  std::vector<uint8_t> out(picture.size());
  instance.Update(picture, out);
  // The middle of the line between the points lies inside the opening; beyond Point A nothing moves.
  EXPECT_EQ(out[(24 * 64 + 32) * 4 + 3], 0);
  EXPECT_EQ(std::memcmp(&out[(24 * 64 + 2) * 4], &picture[(24 * 64 + 2) * 4], 4), 0);
}

TEST(Frei0rFilter, KeepsWhatHostsPassWithinBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int index;
    double passed;
    double kept;
  };
  const Case cases[] = {
      {0, nan, 0.25},   {1, -inf, 0.5},  {2, inf, 0.75},   {3, nan, 0.5},   {0, -3.5, -3.5}, {3, 1e300, 1e300},
      {4, nan, 0.0},    {4, inf, 0.0},   {4, 7.0, 1.0},    {4, -1.0, 0.0},  {4, 0.4, 0.4},   {5, nan, 1.0},
      {5, 0.49, 0.0},   {5, 0.5, 1.0},   {5, -inf, 1.0},   {5, 12.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("parameter " + std::to_string(c.index) + " set to " + std::to_string(c.passed));
    Instance instance(8, 8);
    instance.Set(c.index, c.passed);
    EXPECT_EQ(instance.Get(c.index), c.kept);
  }
  // Indices beyond the six and null pointers are ignored.
  Instance instance(8, 8);
  instance.Set(-1, 0.9);
  instance.Set(6, 0.9);
  LoadedFilter().setParam(instance.get(), nullptr, 4);
  LoadedFilter().setParam(nullptr, nullptr, 4);
  EXPECT_EQ(instance.Get(6), -12345.0);
  EXPECT_EQ(instance.Get(4), 0.0);
}

TEST(Frei0rFilter, FrameTooLargeForTheHostPassesThroughWithOneLine) {
  const unsigned width = static_cast<unsigned>(effecthost::kMaxWorldSide) + 1;
  const std::vector<uint8_t> picture = Picture(width, 1);
  Instance instance(width, 1);
  Apply(instance, Settings{0.25, 0.5, 0.75, 0.5, 0.4, true});
  std::vector<uint8_t> out(picture.size());
  ::testing::internal::CaptureStderr();
  instance.Update(picture, out);
  instance.Update(picture, out);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, picture);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("32769x1"), std::string::npos) << printed;

  // A frame of no pixels has nothing to do, and a null frame is not touched.
  Instance empty(0, 0);
  std::vector<uint8_t> none;
  ::testing::internal::CaptureStderr();
  empty.Update(none, none);
  LoadedFilter().update(instance.get(), 0.0, nullptr, reinterpret_cast<uint32_t*>(out.data()));
  ::testing::internal::GetCapturedStderr();
}

// melt renders several frames at once, one instance per thread; nothing may be shared between them.
TEST(Frei0rFilter, InstancesRenderAtOnceWithTheirOwnParameters) {
  constexpr unsigned kWidth = 96, kHeight = 64;
  const std::vector<uint8_t> picture = Picture(kWidth, kHeight);
  const Settings settings[] = {{0.25, 0.5, 0.75, 0.5, 0.4, true},
                               {0.1, 0.2, 0.9, 0.8, 0.8, false},
                               {0.5, 0.1, 0.5, 0.9, 0.3, true}};
  std::vector<std::vector<uint8_t>> expected;
  for (const Settings& s : settings) {
    expected.push_back(HostRender(picture, kWidth, kHeight, s));
  }
  std::vector<std::vector<uint8_t>> results(std::size(settings));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(settings); ++i) {
    threads.emplace_back([&, i] {
      Instance instance(kWidth, kHeight);
      Apply(instance, settings[i]);
      std::vector<uint8_t> out(picture.size());
      for (int frame = 0; frame < 5; ++frame) {
        instance.Update(picture, out);
      }
      results[i] = out;
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  for (size_t i = 0; i < std::size(settings); ++i) {
    EXPECT_TRUE(SameBytes(results[i], expected[i], kWidth)) << "instance " << i;
  }
}

}  // namespace
