/*
 * Copies a module's property list out of its resources on Windows, ready for DecodePipl, and fails
 * on other systems. Both versions report through the return value and error.
 */
#include "Pipl.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace effecthost {

#if defined(_WIN32)

bool ReadModulePipl(const std::string& modulePath, std::vector<uint8_t>* bytes, std::string* error) {
  // Mapped as data, as a host scanning for plug-ins maps it: none of the module's code runs.
  HMODULE module = LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    *error = modulePath + ": cannot map module (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  bool found = false;
  const WORD usEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  if (HRSRC info = FindResourceExA(module, "PIPL", MAKEINTRESOURCEA(16000), usEnglish)) {
    const DWORD size = SizeofResource(module, info);
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data != nullptr) {
      const auto* first = static_cast<const uint8_t*>(data);
      // The resource lies in the mapped file, so it must be copied before FreeLibrary unmaps it.
      bytes->assign(first, first + size);
      found = true;
    } else {
      *error = modulePath + ": cannot load its PIPL resource (error " + std::to_string(GetLastError()) + ")";
    }
  } else {
    *error = modulePath + ": no PIPL resource 16000 in US English";
  }
  // Reached whether or not the resource was found, so the mapping is released on each path after a
  // successful load.
  FreeLibrary(module);
  return found;
}

#else

bool ReadModulePipl(const std::string& modulePath, std::vector<uint8_t>* bytes, std::string* error) {
  // Leaves no bytes from an earlier read.
  bytes->clear();
  *error = modulePath + ": only Windows modules carry a property list resource";
  return false;
}

#endif

}  // namespace effecthost
