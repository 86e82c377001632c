// What the skarvel-host tests share: a scratch folder per test, small worlds, and reading a file back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Downsample.h"
#include "ImageIO.h"
#include "World.h"

namespace tooltest {

namespace fs = std::filesystem;

// A fresh folder for the running test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    // current_test_info() is null outside a running test, so a ScratchDir must be made in a test's
    // body or fixture, not as a static.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device device;
    // The random suffix keeps two runs of one test, side by side or after a crash, out of each
    // other's folder.
    path_ = fs::temp_directory_path() /
            ("skarvel-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(device()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    // With an error_code, remove_all reports failure without throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would share the path, and the first of the two destroyed would remove the folder under
  // the other.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }
  // Every name in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order. Names sort as strings, so "f_10.pam" comes before
    // "f_2.pam" in what a test expects.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so a read that follows sees
  // all the bytes. Binary mode keeps newline bytes as they are on Windows.
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a file as the tool does, at its own depth unless deep is given.
inline effecthost::World ReadWorld(const std::string& path, int depth = 0) {
  auto source = skarveltool::OpenImage(path);
  // 0 takes the file's own depth, 16 asks for a deep world, and any other value gives an 8-bit
  // one.
  const bool deep = depth == 0 ? source->deep() : depth == 16;
  return skarveltool::LoadWorld(*source, 1, 1, deep);
}

// Channels are ints so that one type serves both depths.
struct Pixel {
  int red, green, blue, alpha;
  bool operator==(const Pixel& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
};

// Lets GoogleTest print the channels when an EXPECT_EQ on two Pixels fails.
inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "{r " << p.red << ", g " << p.green << ", b " << p.blue << ", a " << p.alpha << "}";
}

inline Pixel At(const effecthost::World& world, A_long x, A_long y) {
  if (world.deep()) {
    const PF_Pixel16& p = world.At16(x, y);
    return {p.red, p.green, p.blue, p.alpha};
  }
  const PF_Pixel8& p = world.At8(x, y);
  return {p.red, p.green, p.blue, p.alpha};
}

inline void Set(effecthost::World& world, A_long x, A_long y, const Pixel& p) {
  if (world.deep()) {
    // PF_Pixel16 and PF_Pixel8 are filled alpha first, Pixel red first. The casts keep only the
    // low bits: 256 set in an 8-bit world is stored as 0.
    world.At16(x, y) = PF_Pixel16{static_cast<A_u_short>(p.alpha), static_cast<A_u_short>(p.red),
                                  static_cast<A_u_short>(p.green), static_cast<A_u_short>(p.blue)};
  } else {
    world.At8(x, y) = PF_Pixel8{static_cast<A_u_char>(p.alpha), static_cast<A_u_char>(p.red),
                                static_cast<A_u_char>(p.green), static_cast<A_u_char>(p.blue)};
  }
}

// Size and depth are settled first, because the loop runs over a's bounds and reads b at the same
// places. It stops at the first difference, row by row, and names it; only pixels are compared,
// not row padding.
inline ::testing::AssertionResult SamePixels(const effecthost::World& a, const effecthost::World& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.deep() != b.deep()) {
    return ::testing::AssertionFailure() << "worlds differ in size or depth: " << a.width() << "x" << a.height()
                                         << (a.deep() ? " 16-bit" : " 8-bit") << " and " << b.width() << "x"
                                         << b.height() << (b.deep() ? " 16-bit" : " 8-bit");
  }
  for (A_long y = 0; y < a.height(); ++y) {
    for (A_long x = 0; x < a.width(); ++x) {
      if (!(At(a, x, y) == At(b, x, y))) {
        return ::testing::AssertionFailure()
               << "first difference at (" << x << ", " << y << "): " << At(a, x, y) << " and " << At(b, x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tooltest
