#include "Escaped.h"

#include <cstddef>

namespace skarveltool {

namespace {

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence of two or more bytes at text[i], or 0: no overlong forms, no surrogates,
// nothing past U+10FFFF.
size_t MultibyteLength(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = at(0);
  const size_t left = text.size() - i;
  size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range; the rest are plain continuation bytes
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (left < length || at(1) < low || at(1) > high) {
    return 0;
  }
  for (size_t k = 2; k < length; ++k) {
    if (!Continuation(at(k))) {
      return 0;
    }
  }
  return length;
}

void AppendHex(std::string* out, unsigned char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  out->append("\\x");
  out->push_back(kDigits[c >> 4]);
  out->push_back(kDigits[c & 0xF]);
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const bool startsEscape = c == '\\' && i + 1 < text.size() && text[i + 1] == 'x';
      if (c < 0x20 || c == 0x7F || startsEscape) {
        AppendHex(&out, c);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    const size_t length = MultibyteLength(text, i);
    // U+0080..U+009F are controls too: some terminals take U+009B as the start of an escape sequence.
    const bool c1Control = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || c1Control) {
      const size_t count = length == 0 ? 1 : length;
      for (size_t k = 0; k < count; ++k) {
        AppendHex(&out, static_cast<unsigned char>(text[i + k]));
      }
      i += count;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace skarveltool
