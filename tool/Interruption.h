// SIGINT, SIGTERM, SIGHUP (a closed terminal or ssh session) and SIGQUIT while the tool writes files (on Windows
// Ctrl-C and Ctrl-Break as SIGINT, closing the console as SIGTERM): a thread of its own waits for them, removes every
// temporary file not yet renamed, prints "interrupted: N of M frames written" and ends the process with 128 + the
// signal (130, 143, 129, 131). Frames already under their names stay. Standard error never holds it up: its line is
// left out where it cannot be written at once (a pipe whose reader has stopped reading).
#pragma once

#include <thread>

namespace skarveltool {

class Interruption {
 public:
  // Blocks the signals in the calling thread, and so in every thread started after it: it must come before the
  // first thread. A signal the tool was started ignoring (a background job's SIGINT, SIGHUP under nohup) stays
  // ignored.
  Interruption(long frames, bool terminal);
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;
  // Stops the waiting thread and restores the signal mask.
  ~Interruption();

 private:
  std::thread waiter_;
  int wakeSignal_ = 0;  // one of the signals waited for, sent to the waiter to stop it
};

}  // namespace skarveltool
