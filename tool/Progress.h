// Progress of a sequence on standard error: a bar redrawn in place on a terminal, a line per frame otherwise.
#pragma once

#include <cstdio>
#include <string>

namespace skarveltool {

bool IsTerminal(std::FILE* stream);

class Progress {
 public:
  Progress(std::FILE* stream, bool terminal, long total) : stream_(stream), terminal_(terminal), total_(total) {}
  // A line of its own (stats), kept clear of the bar.
  void Note(const std::string& line);
  void FrameDone(long frame, const std::string& file);
  void Finish();

 private:
  void DrawBar();

  std::FILE* stream_;
  bool terminal_;
  long total_;
  long done_ = 0;
  long lastFrame_ = 0;
  bool barShown_ = false;
};

}  // namespace skarveltool
