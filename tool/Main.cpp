// skarvel-host: renders images and sequences with the effect module as a host would, describes the module, and
// compares images.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Commands.h"
#include "Escaped.h"
#include "Suggestion.h"
#include "ToolError.h"

namespace {

const char* const kUsage =
    "usage: skarvel-host COMMAND [options]\n"
    "       skarvel-host --help | --version [--module PATH]\n"
    "\n"
    "  render    render an image, a pattern or a sequence with the effect module\n"
    "  info      print what a host learns from the module\n"
    "  compare   compare two images channel by channel\n"
    "\n"
    "skarvel-host COMMAND --help describes each one; --version (-V) prints the tool's version and the\n"
    "module's name and version.\n";

// Runs the command; a failure it reports is its one line on standard error and its status.
int Run(const std::string& command, const std::vector<std::string>& args) {
  using namespace skarveltool;
  try {
    if (command == "render") {
      return RunRender(args);
    }
    if (command == "info") {
      return RunInfo(args);
    }
    if (command == "compare") {
      return RunCompare(args);
    }
    if (command == "--version" || command == "-V") {
      return RunVersion(args);
    }
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    const std::vector<std::string> nearest = NearestNames(command, {"render", "info", "compare"});
    const std::string hint = nearest.empty() ? "" : "did you mean " + nearest[0] + "? ";
    std::fprintf(stderr, "skarvel-host: unknown command '%s' (%sthe commands are render, info and compare)\n",
                 Escaped(command).c_str(), hint.c_str());
    return kExitUsage;
  } catch (const ToolError& e) {
    std::fprintf(stderr, "skarvel-host %s: %s\n", command.c_str(), e.what());
    return e.code();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "skarvel-host %s: out of memory\n", command.c_str());
    return kExitFailed;
  } catch (const std::exception& e) {
    // Not of the tool's making (a file system error naming a path, say), so quoted as untrusted.
    std::fprintf(stderr, "skarvel-host %s: %s\n", command.c_str(), Escaped(e.what()).c_str());
    return kExitFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace skarveltool;
#if !defined(_WIN32)
  // A reader that has gone (progress piped into head) makes writes fail with EPIPE, which the tool reports and
  // stops on, rather than ending the process where it stands with its temporary files left behind.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const std::vector<std::string> all(argv + 1, argv + argc);
  if (all.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string& command = all[0];
  const int status = Run(command, std::vector<std::string>(all.begin() + 1, all.end()));
  // What the command printed is its result: output that did not all arrive (a full disk, a closed pipe) is a
  // failure, unless the command failed already and said so.
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if ((status == kExitOk || status == kExitDiffer) && (!flushed || std::ferror(stdout) != 0)) {
    std::fprintf(stderr, "skarvel-host %s: cannot write standard output (%s)\n", Escaped(command).c_str(),
                 flushed ? "a write failed" : std::strerror(error));
    return kExitFailed;
  }
  return status;
}
