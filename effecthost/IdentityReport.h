// The effect's identity as a host gathers it from three places: the property list it reads before loading the
// module, the registration call, and global setup. Shown side by side, so a disagreement stands out.
#pragma once

#include <string>

#include "Module.h"

namespace effecthost {

struct IdentityReport {
  std::string text;        // the property list's properties, then one line per identity field
  bool agrees = false;     // every field that two or more sources state is the same in each
  bool hasPipl = false;    // the module carries a property list (Windows modules only)
};

// Reads the property list from the file at module.path(), calls registration and sends global setup.
IdentityReport ReportIdentity(const Module& module);

}  // namespace effecthost
