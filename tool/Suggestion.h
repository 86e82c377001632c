// "Did you mean" for a mistyped command or option: the known names closest to what was typed.
#pragma once

#include <string>
#include <vector>

namespace skarveltool {

// The names within two edits (a swap of neighbours is one) of given, and no more edits than a third of its
// length, ignoring leading dashes; else the names that start with it, if at most three do. Empty when nothing is
// that close.
std::vector<std::string> NearestNames(const std::string& given, const std::vector<std::string>& names);

// " (did you mean --amount?)", " (did you mean --point-a or --point-b?)", or empty.
std::string DidYouMean(const std::string& given, const std::vector<std::string>& names);

}  // namespace skarveltool
