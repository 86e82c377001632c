/*
 * Turns a failed load, a failed call or a forbidden host call into a FailedError, so commands can
 * run one module call after another without testing results themselves.
 */
#include "ModuleCalls.h"

#include "ErrorNames.h"
#include "Escaped.h"
#include "RefusedCalls.h"
#include "ToolError.h"

namespace skarveltool {

std::unique_ptr<effecthost::Module> LoadModule(const std::string& path) {
  std::string error;
  auto module = effecthost::Module::Load(path.empty() ? effecthost::DefaultModulePath() : path, &error);
  if (!module) {
    throw FailedError(Escaped(error));
  }
  return module;
}

void CheckCall(PF_Err err, const std::string& what, const effecthost::Host* host) {
  // The error code is tested first, so a call that both failed and reached a refused function is
  // reported by its code.
  if (err != PF_Err_NONE) {
    throw FailedError(what + " failed with " + effecthost::DescribeError(err));
  }
  const effecthost::RefusedCalls& unattributed = effecthost::UnattributedRefusedCalls();
  if (host != nullptr ? effecthost::AnyRefusedCall(*host) : unattributed.Any()) {
    throw FailedError(what + ": the module called host functions it has no business calling: " +
                      (host != nullptr ? effecthost::RefusedCallsText(*host) : unattributed.Text()));
  }
}

}  // namespace skarveltool
