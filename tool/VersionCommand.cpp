/*
 * Implements the version query: it prints the tool's own version, then loads the chosen module and
 * asks it for a name and version. Registration, where there is an entry for it, comes before
 * global setup, and the module line is printed last.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Commands.h"
#include "Escaped.h"
#include "Host.h"
#include "Module.h"
#include "ModuleCalls.h"
#include "Options.h"
#include "PackedVersion.h"
#include "Registration.h"
#include "ToolError.h"

namespace skarveltool {

const char* const kVersionHelp =
    "usage: skarvel-host --version [--module PATH]\n"
    "\n"
    "Prints the tool's version, then the effect name the module registers and the version it reports from\n"
    "global setup, with the module's path.\n"
    "\n"
    "  --module PATH   the effect module (default the one beside this program)\n"
    "\n"
    "exit status: 0 done, 2 bad usage, 3 the module did not load or a command failed\n";

int RunVersion(const std::vector<std::string>& args) {
  const InfoOptions options = ParseInfoOptions(args);
  // Help returns before the module is loaded, so it works even when the path is bad.
  if (options.help) {
    std::fputs(kVersionHelp, stdout);
    return kExitOk;
  }
  // The tool's own line comes first and stays, whatever the module then does.
  std::printf("skarvel-host %s\n", SKARVEL_TOOL_VERSION);
  // Stdout may be buffered; without this flush, a crash while loading or running the module could
  // lose the line above.
  std::fflush(stdout);

  const std::unique_ptr<effecthost::Module> module = LoadModule(options.module);
  // A module without registration still has a file name to go by.
  std::string name = std::filesystem::path(module->path()).filename().string();
  if (module->pluginDataEntry() != nullptr) {
    effecthost::Registration r;
    std::string registrationError;
    // No host exists yet at this point, hence the null last argument.
    CheckCall(effecthost::Register(*module, &r, &registrationError), "registration", nullptr);
    name = r.name;
  }
  // Declared after the module, so it is destroyed first, while the module still exists.
  effecthost::Host host(*module);
  CheckCall(host.GlobalSetup(), "global setup", &host);
  // Read only after global setup, which is where the module reports its version.
  const std::string version = ShortVersion(UnpackVersion(host.outData().my_version));
  std::printf("module: %s %s (%s)\n", Escaped(name).c_str(), version.c_str(), Escaped(module->path()).c_str());
  return kExitOk;
}

}  // namespace skarveltool
