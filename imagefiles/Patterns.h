// Built-in pictures for rendering without an input file, produced row by row like a file.
#pragma once

#include <memory>
#include <string>

#include "Image.h"

namespace skarveltool {

enum class Pattern {
  kGrid,  // 8-bit: a chequered, tinted grid with light lines, on which any displacement shows
  kRamp,  // 16-bit: red = 16 x column, green = 16 x row (both held at 32768), blue 0, alpha full
};

// Returns false for an unknown name.
bool PatternFromName(const std::string& name, Pattern* pattern);

std::unique_ptr<RowSource> MakePattern(Pattern pattern, int32_t width, int32_t height);

}  // namespace skarveltool
