#include "CgroupFolder.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace effecthost {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool HasWord(const std::string& list, const char* word) {
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    if (list.compare(start, comma - start, word) == 0) {
      return true;
    }
    start = comma + 1;
  }
  return false;
}

// The words of a line between runs of white space, as the C locale's isspace sees it. Our own split rather than a
// string stream's, whose locale machinery would come along into every binary that links this.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  const char* const space = " \t\n\v\f\r";
  size_t start = line.find_first_not_of(space);
  while (start != std::string::npos) {
    const size_t end = std::min(line.find_first_of(space, start), line.size());
    words.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(space, end);
  }
  return words;
}

}  // namespace

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
#if defined(__linux__)
  // Closed on exec: a host may start programs from another thread while this is open.
  const char* const mode = "re";
#else
  const char* const mode = "r";
#endif
  // Closed however this ends, out of memory for the lines included.
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), mode));
  if (file == nullptr) {
    return lines;
  }
  // A line longer than the buffer comes in pieces, joined until its newline.
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file.get()) != nullptr) {
    line += buffer;
    if (line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

CgroupFolder FindCgroupFolder(const std::string& root, bool v2, const char* controller) {
  // The process's group: "0::/path" for v2, "N:controllers:/path" with the controller among them for v1.
  std::string group;
  bool found = false;
  for (const std::string& text : FileLines(root + "/proc/self/cgroup")) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) {
      continue;
    }
    const std::string controllers = text.substr(first + 1, second - first - 1);
    if (v2 ? text.compare(0, first, "0") == 0 && controllers.empty() : HasWord(controllers, controller)) {
      group = text.substr(second + 1);
      found = true;
      break;
    }
  }
  if (!found) {
    return {};
  }
  for (const std::string& line : FileLines(root + "/proc/self/mountinfo")) {
    // id parent major:minor root mount-point options [optional fields] - fstype source super-options
    const std::vector<std::string> fields = Words(line);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (dash - fields.begin() < 5 || fields.end() - dash < 4) {
      continue;
    }
    const std::string& fsType = dash[1];
    if (v2 ? fsType != "cgroup2" : fsType != "cgroup" || !HasWord(dash[3], controller)) {
      continue;
    }
    const std::string& mountRoot = fields[3];
    const std::string mountPoint = root + fields[4];
    if (mountRoot == "/") {
      return {mountPoint, mountPoint + (group == "/" ? std::string() : group)};
    }
    if (group.compare(0, mountRoot.size(), mountRoot) == 0 &&
        (group.size() == mountRoot.size() || group[mountRoot.size()] == '/')) {
      return {mountPoint, mountPoint + group.substr(mountRoot.size())};
    }
  }
  return {};
}

}  // namespace effecthost
