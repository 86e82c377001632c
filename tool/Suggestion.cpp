/*
 * Finds known names close to a mistyped one and words them as a hint. Edit distance is tried
 * first, and names that merely begin with the typed text are considered only when it finds
 * nothing.
 */
#include "Suggestion.h"

#include <algorithm>

namespace skarveltool {

namespace {

std::string WithoutDashes(const std::string& name) {
  // For a name of dashes alone the search gives npos; the min turns that into the size, so substr
  // returns an empty string instead of throwing.
  return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

// Edits that turn a into b: insertions, deletions, substitutions and swaps of neighbours.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i characters of a into the first j of b.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // "amuont" to "amount" thus costs 1, not two substitutions.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> NearestNames(const std::string& given, const std::vector<std::string>& names) {
  const std::string typed = WithoutDashes(given);
  if (typed.empty()) {
    return {};
  }
  // Lengths 1 and 2 allow no edits, 3 to 5 one, 6 and up two.
  const size_t most = std::min<size_t>(2, typed.size() / 3);
  size_t best = most + 1;
  std::vector<std::string> nearest;
  for (const std::string& name : names) {
    const size_t distance = EditDistance(typed, WithoutDashes(name));
    if (distance < best) {
      best = distance;
      nearest.clear();
    }
    // best starts at most + 1, so a name at just that distance equals it and has to be kept out by
    // the second test.
    if (distance == best && distance <= most) {
      nearest.push_back(name);
    }
  }
  if (!nearest.empty()) {
    return nearest;
  }
  for (const std::string& name : names) {
    if (WithoutDashes(name).rfind(typed, 0) == 0) {
      nearest.push_back(name);
    }
  }
  return nearest.size() <= 3 ? nearest : std::vector<std::string>{};
}

std::string DidYouMean(const std::string& given, const std::vector<std::string>& names) {
  const std::vector<std::string> nearest = NearestNames(given, names);
  if (nearest.empty()) {
    return "";
  }
  std::string text = " (did you mean ";
  for (size_t i = 0; i < nearest.size(); ++i) {
    // Three names read "a, b or c"; testing i == 0 first keeps " or " away from a single name.
    text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
  }
  return text + "?)";
}

}  // namespace skarveltool
