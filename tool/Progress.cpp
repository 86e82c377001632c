/*
 * Keeps a count of finished frames and shows it on a stream, either as a bar redrawn over itself
 * or as one line per frame. FrameDone advances the count; Note puts a line above the bar by
 * blanking it, printing and drawing it again. Both end in Check, which turns a stream error into
 * an exception. Finish moves off the bar's line.
 */
#include "Progress.h"

#include <cerrno>
#include <cstring>

#include "Escaped.h"
#include "ToolError.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace skarveltool {

bool IsTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

namespace {
constexpr int kBarWidth = 40;
}

void Progress::DrawBar() {
  // Multiplied before dividing, as whole numbers would lose the fraction: 3 of 8 frames give 3 *
  // 40 / 8 = 15 marks.
  const long filled = total_ > 0 ? done_ * kBarWidth / total_ : kBarWidth;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(stream_, "\r[%s] %ld/%ld frames, last %ld", bar.c_str(), done_, total_, lastFrame_);
  std::fflush(stream_);
  barShown_ = true;
}

void Progress::Check() {
  if (std::ferror(stream_) != 0) {
    // Saved first, since later library calls may change errno.
    const int error = errno;
    std::clearerr(stream_);
    throw FailedError(std::string("cannot write the progress lines (") + std::strerror(error) + ")");
  }
}

void Progress::Note(const std::string& line) {
  if (terminal_ && barShown_) {
    // Blanks over the bar rather than a terminal escape, which not every console understands.
    std::fprintf(stream_, "\r%*s\r", kBarWidth + 40, "");
  }
  std::fprintf(stream_, "%s\n", line.c_str());
  if (terminal_ && barShown_) {
    DrawBar();
  }
  Check();
}

void Progress::FrameDone(long frame, const std::string& file) {
  ++done_;
  lastFrame_ = frame;
  if (terminal_) {
    DrawBar();
  } else {
    std::fprintf(stream_, "frame %ld (%ld/%ld) %s\n", frame, done_, total_, Escaped(file).c_str());
  }
  Check();
}

void Progress::Finish() {
  if (terminal_ && barShown_) {
    std::fputs("\n", stream_);
    barShown_ = false;
  }
}

}  // namespace skarveltool
