// A loaded effect module and the functions it exports, found by name as a host finds them.
#pragma once

#include <memory>
#include <string>

#include "host/EntryPoints.h"

namespace effecthost {

class Module {
 public:
  // Returns null and sets error (naming the path) when the module does not load or lacks MainEntry.
  static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
  // An effect linked into the program itself, reached through its entry points as a loaded one is; name stands
  // for the path in messages.
  static std::unique_ptr<Module> Linked(const std::string& name, PF_MainEntryFunc mainEntry,
                                        PF_PluginDataEntryFunc2 pluginDataEntry);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& path() const { return path_; }
  PF_MainEntryFunc mainEntry() const { return mainEntry_; }
  // Null when the module does not export it.
  PF_PluginDataEntryFunc2 pluginDataEntry() const { return pluginDataEntry_; }
  // Null for a linked-in effect.
  void* handle() const { return handle_; }

 private:
  Module() = default;

  std::string path_;
  void* handle_ = nullptr;
  PF_MainEntryFunc mainEntry_ = nullptr;
  PF_PluginDataEntryFunc2 pluginDataEntry_ = nullptr;
};

// SKARVEL_MODULE if set, else the module beside the running program, as built, or in ../lib/skarvel/ from it,
// as installed.
std::string DefaultModulePath();

}  // namespace effecthost
