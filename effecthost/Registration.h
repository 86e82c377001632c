// What a host learns by calling a module's PluginDataEntryFunction2: the arguments of its registration callback.
#pragma once

#include <string>

#include "Module.h"

namespace effecthost {

struct Registration {
  int calls = 0;            // how often the module called back
  void* hostPtr = nullptr;  // what the module passed back as the host's opaque pointer
  std::string name;
  std::string matchName;
  std::string category;
  std::string entryPoint;
  A_long kind = 0;
  A_long apiMajor = 0;
  A_long apiMinor = 0;
  A_long reservedInfo = 0;
  std::string supportUrl;
  bool nullString = false;  // the module passed a null string; a host would refuse it

  // The opaque pointer the host hands over: this record's own address, so a pass-through is easy to check.
  void* expectedHostPtr() { return this; }
};

// Calls the module's registration with a callback that records its arguments and answers callbackResult; returns
// what the module returned. Fails with PF_Err_INVALID_CALLBACK and sets error when the module lacks the function.
PF_Err Register(const Module& module, Registration* registration, std::string* error,
                PF_Err callbackResult = PF_Err_NONE);

}  // namespace effecthost
