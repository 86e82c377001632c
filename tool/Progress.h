// Progress of a sequence on standard error: a bar redrawn in place on a terminal, a line per frame otherwise.
#pragma once

#include <cstdio>
#include <string>

namespace skarveltool {

bool IsTerminal(std::FILE* stream);

class Progress {
 public:
  Progress(std::FILE* stream, bool terminal, long total) : stream_(stream), terminal_(terminal), total_(total) {}
  // A line of its own (stats), kept clear of the bar. Both throw a ToolError when the stream cannot be written (a
  // reader that has gone, a full disk), so that the render stops as it would for any file it cannot write.
  void Note(const std::string& line);
  void FrameDone(long frame, const std::string& file);
  void Finish();

 private:
  void DrawBar();
  void Check();

  std::FILE* stream_;
  bool terminal_;
  long total_;
  long done_ = 0;
  long lastFrame_ = 0;
  bool barShown_ = false;
};

}  // namespace skarveltool
