/*
 * Turns an effect into a Module whose entry points are called the same way whether they come from
 * a library opened at run time or from objects linked into the program. The two preprocessor
 * branches supply the same helpers for Windows and for other systems, so the loading code after
 * them is written once. A Module that opened a library owns its handle, and the function pointers
 * it found there are usable only while it lives.
 */
#include "Module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdlib>

namespace effecthost {

namespace {

#if defined(_WIN32)
constexpr const char* kModuleFile = "Skarvel.aex";

void* OpenLibrary(const std::string& path, std::string* error) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    *error = path + ": cannot load module (error " + std::to_string(GetLastError()) + ")";
  }
  return reinterpret_cast<void*>(handle);
}
void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
std::string ExecutableDir() {
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  std::string path(buffer, n);
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
#else
constexpr const char* kModuleFile = "Skarvel.so";

void* OpenLibrary(const std::string& path, std::string* error) {
  // A bare name would make dlopen search the library path instead of opening the file named.
  const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves the module's function symbols here, so a missing one fails the load with a
  // reason instead of stopping a later call; RTLD_LOCAL keeps its symbols from satisfying
  // libraries loaded afterwards.
  void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = path + ": cannot load module (" + (reason != nullptr ? reason : "unknown reason") + ")";
  }
  return handle;
}
void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void CloseLibrary(void* handle) { dlclose(handle); }
std::string ExecutableDir() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so its count gives the string's length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) {
    return ".";
  }
  std::string path(buffer, static_cast<size_t>(n));
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
#endif

}  // namespace

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  void* handle = OpenLibrary(path, error);
  if (handle == nullptr) {
    return nullptr;
  }
  std::unique_ptr<Module> module(new Module());
  module->path_ = path;
  module->handle_ = handle;
  module->mainEntry_ = reinterpret_cast<PF_MainEntryFunc>(FindSymbol(handle, "MainEntry"));
  module->pluginDataEntry_ =
      reinterpret_cast<PF_PluginDataEntryFunc2>(FindSymbol(handle, "PluginDataEntryFunction2"));
  // Only MainEntry is required. On this failure the unique_ptr destroys the Module, whose
  // destructor closes the library just opened.
  if (module->mainEntry_ == nullptr) {
    *error = path + ": module does not export MainEntry";
    return nullptr;
  }
  return module;
}

std::unique_ptr<Module> Module::Linked(const std::string& name, PF_MainEntryFunc mainEntry,
                                       PF_PluginDataEntryFunc2 pluginDataEntry) {
  std::unique_ptr<Module> module(new Module());
  module->path_ = name;
  module->mainEntry_ = mainEntry;
  module->pluginDataEntry_ = pluginDataEntry;
  return module;
}

Module::~Module() {
  // A linked effect has no handle, so there is nothing to close.
  if (handle_ != nullptr) {
    CloseLibrary(handle_);
  }
}

std::string DefaultModulePath() {
  if (const char* fromEnv = std::getenv("SKARVEL_MODULE")) {
    // An empty variable counts as unset.
    if (*fromEnv != '\0') {
      return fromEnv;
    }
  }
  const std::string dir = ExecutableDir();
  const std::string beside = dir + "/" + kModuleFile;
#if !defined(_WIN32)
  // Installed, the program is in bin/ and the module in lib/skarvel/ beside it, wherever the prefix lies.
  const std::string installed = dir + "/../lib/skarvel/" + kModuleFile;
  // The installed path is taken only when nothing lies beside the program and a file exists there.
  // With neither present the path beside the program is returned, so a load error names that one.
  if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) {
    return installed;
  }
#endif
  return beside;
}

}  // namespace effecthost
