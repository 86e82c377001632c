// The escape helper that every message quoting untrusted text goes through.
#include <gtest/gtest.h>

#include <string>

#include "Escaped.h"

namespace {

using skarveltool::Escaped;

TEST(Escaped, ControlBytesAndBrokenUtf8BecomeHexAndTheRestPasses) {
  struct Row {
    std::string in;
    std::string out;
  };
  const Row rows[] = {
      {"", ""},
      {"plain text, 100% ~ok~", "plain text, 100% ~ok~"},
      {std::string("\x00\x01\x1f", 3), "\\x00\\x01\\x1F"},
      {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
      {"tab\tnew\nline\r", "tab\\x09new\\x0Aline\\x0D"},
      {"del\x7f", "del\\x7F"},
      // Valid UTF-8 of two, three and four bytes passes; the C1 controls (U+0080..U+009F) do not.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc2\xa0\xc2\x9b\xc2\x80", "\xc2\xa0\\xC2\\x9B\\xC2\\x80"},
      // Stray continuations, cut sequences, bytes that never start one.
      {"\x80\xbf", "\\x80\\xBF"},
      {"\xc3", "\\xC3"},
      {"\xe2\x82", "\\xE2\\x82"},
      {"\xe2\x82x", "\\xE2\\x82x"},
      {"\xf0\x9f\x98", "\\xF0\\x9F\\x98"},
      {"\xfe\xff\xf5\x80", "\\xFE\\xFF\\xF5\\x80"},
      // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
      {"\xc0\xaf\xc1\xbf", "\\xC0\\xAF\\xC1\\xBF"},
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xed\x9f\xbf\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xf4\x8f\xbf\xbf"},  // U+D7FF and U+10FFFF, the edges
      // A backslash stays unless it would read as an escape: Windows paths keep their look.
      {"C:\\frames\\a.png", "C:\\frames\\a.png"},
      {"C:\\x01.png", "C:\\x5Cx01.png"},
      {"end\\", "end\\"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Escaped(row.in), row.out) << "of " << ::testing::PrintToString(row.in);
  }
}

}  // namespace
