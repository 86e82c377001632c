// libFuzzer target for the PAM reader: each input is a whole file. Whatever its bytes, the file is either refused
// with one printable line naming it, or read as an image of the size, maxval and depth its header gives, with the
// samples right after the header.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "ReaderFuzzing.h"

namespace {

bool Digits(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::stoll(text);
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      if (!word.empty()) {
        words.push_back(word);
      }
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) {
    words.push_back(word);
  }
  return words;
}

// The header as the format defines it: "P7", then lines of a keyword and its value, comments and blank lines
// skipped, up to the first line whose keyword is ENDHDR. Values stay unknown (-1) when the header is not that.
fuzzcheck::Expected ReadExpected(const std::vector<uint8_t>& bytes) {
  fuzzcheck::Expected e;
  const std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 3, "P7\n") != 0) {
    return e;
  }
  int64_t width = -1, height = -1, depth = -1, maxval = -1;
  size_t start = 3;
  for (;;) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      return e;
    }
    const std::vector<std::string> words = Words(text.substr(start, end - start));
    start = end + 1;
    if (words.empty() || words[0][0] == '#') {
      continue;
    }
    if (words[0] == "ENDHDR") {
      break;
    }
    int64_t* target = words[0] == "WIDTH"    ? &width
                      : words[0] == "HEIGHT" ? &height
                      : words[0] == "DEPTH"  ? &depth
                      : words[0] == "MAXVAL" ? &maxval
                                             : nullptr;
    if (target != nullptr && (words.size() != 2 || !Digits(words[1], target))) {
      return e;
    }
  }
  e.width = width;
  e.height = height;
  e.maxval = maxval < 0 ? 0 : static_cast<uint32_t>(maxval);
  e.channels[0] = e.channels[1] = static_cast<int>(depth);
  e.dataStart = static_cast<int64_t>(start);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  fuzzcheck::ReadAndCheck(bytes, ReadExpected(bytes));
  return 0;
}
