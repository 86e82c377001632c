// Loads the built module once per test program and gives each test a fresh stand-in host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Host.h"
#include "Module.h"
#include "World.h"

namespace skarveltest {

// The static sits in an inline function, so every test source that includes this header shares one
// module. The first call loads it, and later calls return the same reference.
inline const effecthost::Module& LoadedModule() {
  static std::unique_ptr<effecthost::Module> module = [] {
    std::string error;
    auto loaded = effecthost::Module::Load(effecthost::DefaultModulePath(), &error);
    if (!loaded) {
      ADD_FAILURE() << error;
      // With no module there is nothing to return a reference to, so the program ends here, after
      // the loader's message has been recorded.
      std::abort();
    }
    return loaded;
  }();
  return *module;
}

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() : host(LoadedModule()) {}
  effecthost::Host host;
};

// Byte-for-byte equality of two worlds' pixels, reporting the first difference.
inline ::testing::AssertionResult SamePixels(const effecthost::World& a, const effecthost::World& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.deep() != b.deep()) {
    return ::testing::AssertionFailure() << "worlds differ in size or depth";
  }
  // Counts only the bytes that hold pixels, so row padding may differ. Row8 serves at any depth
  // here, merely as the row's start address.
  const size_t rowBytes = static_cast<size_t>(a.width() * a.pixelBytes());
  for (A_long y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const uint8_t*>(a.Row8(y));
    const auto* rb = reinterpret_cast<const uint8_t*>(b.Row8(y));
    for (size_t i = 0; i < rowBytes; ++i) {
      if (ra[i] != rb[i]) {
        return ::testing::AssertionFailure()
               << "first difference at pixel (" << i / a.pixelBytes() << ", " << y << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace skarveltest
