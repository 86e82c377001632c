#include "Interruption.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "TemporaryFiles.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace skarveltool {

namespace {

std::atomic<long> g_frames{0};
std::atomic<bool> g_terminal{false};

#if !defined(_WIN32)
// Standard error's lock when it can be had within a few milliseconds, kept for good so that a progress line being
// printed ends first and none comes after this one. Never waited for longer: the thread holding it may be blocked
// in a write that standard error's reader does not take.
void TakeStandardErrorIfFree() {
  for (int tries = 0; tries < 50; ++tries) {
    if (ftrylockfile(stderr) == 0) {
      return;
    }
    usleep(1000);
  }
}

// The line written only where it cannot block, or not at all: a pipe gets a description of its own that does not
// wait (the shared one is left as the shell made it), anything else a write only when poll finds room.
void WriteWithoutWaiting(const char* line, size_t bytes) {
  struct stat status = {};
  if (fstat(STDERR_FILENO, &status) == 0 && S_ISFIFO(status.st_mode)) {
    const int fd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      const ssize_t ignored = write(fd, line, bytes);
      (void)ignored;
      close(fd);
      return;
    }
  }
  struct pollfd room = {STDERR_FILENO, POLLOUT, 0};
  if (poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0) {
    const ssize_t ignored = write(STDERR_FILENO, line, bytes);
    (void)ignored;
  }
}
#endif

[[noreturn]] void CleanUpAndExit(int status) {
  const long written = RemoveAllTemporariesForExit();
#if !defined(_WIN32)
  TakeStandardErrorIfFree();
#endif
  char line[200];
  // Blanks over a progress bar, as the progress lines do.
  const int blank = g_terminal.load() ? std::snprintf(line, sizeof line, "\r%*s\r", 80, "") : 0;
  const int n = blank + std::snprintf(line + blank, sizeof line - static_cast<size_t>(blank),
                                      "interrupted: %ld of %ld frames written\n", written, g_frames.load());
#if defined(_WIN32)
  _write(2, line, static_cast<unsigned>(n));
#else
  WriteWithoutWaiting(line, static_cast<size_t>(n));
#endif
  // Straight out: the other threads are still rendering and encoding, and no destructor may run under them.
  std::_Exit(status);
}

}  // namespace

#if defined(_WIN32)

namespace {

// Called on a thread of its own, as Windows runs console handlers.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    CleanUpAndExit(130);
  }
  if (event == CTRL_CLOSE_EVENT) {
    CleanUpAndExit(143);
  }
  return FALSE;
}

}  // namespace

Interruption::Interruption(long frames, bool terminal) {
  g_frames = frames;
  g_terminal = terminal;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

Interruption::~Interruption() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

#else

namespace {

std::atomic<bool> g_stopping{false};
sigset_t g_previousMask;
constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signals that are not ignored: an ignored one is left alone, as the caller asked.
sigset_t Caught() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kWatched) {
    struct sigaction current = {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&set, signal);
    }
  }
  return set;
}

}  // namespace

Interruption::Interruption(long frames, bool terminal) {
  g_frames = frames;
  g_terminal = terminal;
  g_stopping = false;
  const sigset_t set = Caught();
  for (int signal : kWatched) {
    if (wakeSignal_ == 0 && sigismember(&set, signal) == 1) {
      wakeSignal_ = signal;
    }
  }
  if (wakeSignal_ == 0) {
    return;
  }
  pthread_sigmask(SIG_BLOCK, &set, &g_previousMask);
  try {
    waiter_ = std::thread([set] {
      int signal = 0;
      while (sigwait(&set, &signal) != 0) {
      }
      if (!g_stopping) {
        CleanUpAndExit(128 + signal);
      }
    });
  } catch (const std::system_error&) {
    // At the thread limit the frames still render; the signals then act as they would without this watch.
    pthread_sigmask(SIG_SETMASK, &g_previousMask, nullptr);
    wakeSignal_ = 0;
  }
}

Interruption::~Interruption() {
  if (!waiter_.joinable()) {
    return;
  }
  g_stopping = true;
  // Wakes the waiter with one of its own signals, sent to it alone.
  pthread_kill(waiter_.native_handle(), wakeSignal_);
  waiter_.join();
  pthread_sigmask(SIG_SETMASK, &g_previousMask, nullptr);
}

#endif

}  // namespace skarveltool
