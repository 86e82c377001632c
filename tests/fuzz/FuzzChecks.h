// What the tool's fuzz targets share: a failed check aborts (libFuzzer reports it as a crash), and a refusal's
// message must be one printable line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Escaped.h"

namespace fuzzcheck {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", skarveltool::Escaped(what).c_str());
  std::abort();
}

inline void Require(bool holds, const std::string& what) {
  if (!holds) {
    Fail(what);
  }
}

// One line, nothing a terminal would act on, and nothing left for the escape helper to do. Backslashes are dropped
// first: the helper rewrites a backslash before 'x', which is how its own escapes read.
inline void RequirePrintableLine(const std::string& message, const std::string& context) {
  Require(!message.empty(), context + ": an empty message");
  std::string bare;
  for (char c : message) {
    if (c != '\\') {
      bare.push_back(c);
    }
  }
  Require(skarveltool::Escaped(bare) == bare, context + ": a raw control or invalid byte in: " + message);
}

}  // namespace fuzzcheck
