/*
 * Splits an output name around its one frame field, then puts each frame number between the two
 * parts. Parse refuses every malformed field, so ForFrame has no errors to report. A name without
 * a field is kept whole in the prefix and comes back the same for every frame.
 */
#include "FrameNames.h"

#include <cctype>

#include "Escaped.h"
#include "ToolError.h"

namespace skarveltool {

namespace {

// Wide enough for any frame number the tool accepts, small enough that a typo does not make a huge name.
constexpr int kMaxFieldWidth = 12;

ToolError BadName(const std::string& name, const std::string& why) {
  return UsageError("--out: '" + Escaped(name) + "' " + why +
                    " (the frame field is %d, or %0Nd for N digits, N up to " + std::to_string(kMaxFieldWidth) + ")");
}

}  // namespace

OutputName OutputName::Parse(const std::string& name) {
  OutputName result;
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] != '%') {
      (result.hasField_ ? result.suffix_ : result.prefix_).push_back(name[i]);
      ++i;
      continue;
    }
    if (result.hasField_) {
      throw BadName(name, "has more than one '%'");
    }
    size_t j = i + 1;
    if (j < name.size() && name[j] == '0') {
      result.zeroPad_ = true;
      ++j;
    }
    int width = 0;
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) != 0) {
      width = width * 10 + (name[j] - '0');
      // Checked at each digit, so width never passes 129 and a long run of digits cannot overflow
      // it.
      if (width > kMaxFieldWidth) {
        throw BadName(name, "has a frame field wider than " + std::to_string(kMaxFieldWidth));
      }
      ++j;
    }
    if (j >= name.size() || name[j] != 'd') {
      throw BadName(name, "has a '%' that is not a frame field");
    }
    // Catches %0d, where the zero was taken as the padding flag and no digits followed.
    if (result.zeroPad_ && width == 0) {
      throw BadName(name, "has a zero-padded field without a width");
    }
    // printf pads %4d with spaces, which make names that shells and file lists split.
    if (!result.zeroPad_ && width > 0) {
      throw BadName(name, "has a field padded with spaces");
    }
    result.width_ = width;
    result.hasField_ = true;
    i = j + 1;
  }
  return result;
}

std::string OutputName::ForFrame(long frame) const {
  if (!hasField_) {
    return prefix_;
  }
  std::string digits = std::to_string(frame < 0 ? -frame : frame);
  const size_t sign = frame < 0 ? 1 : 0;
  const auto width = static_cast<size_t>(width_);
  // The sign counts towards the width: -7 in %04d gets two zeros and becomes -007. A number longer
  // than the field is kept whole, so 12345 in %04d stays 12345.
  if (zeroPad_ && digits.size() + sign < width) {
    digits.insert(0, width - digits.size() - sign, '0');
  }
  if (frame < 0) {
    digits.insert(0, 1, '-');
  }
  return prefix_ + digits + suffix_;
}

}  // namespace skarveltool
