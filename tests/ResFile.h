// Finds one resource in a compiled resource file (.res), the form windres gives before it is linked into a module.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace skarveltest {

struct ResId {
  std::u16string name;  // empty when the resource is named by number
  uint16_t number = 0;
};

struct ResEntry {
  ResId type;
  ResId name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

// Each entry: data size, header size, type and name (0xFFFF and a number, or a NUL-terminated UTF-16 string),
// padding to 4, version, flags, language, two more words; then the data, padded to 4.
inline bool ReadResFile(const std::string& path, std::vector<ResEntry>* entries, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto le16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  auto le32 = [&](size_t at) { return uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16; };
  size_t at = 0;
  while (at + 32 <= bytes.size()) {
    const uint32_t dataSize = le32(at);
    const uint32_t headerSize = le32(at + 4);
    if (headerSize < 32 || at + headerSize + dataSize > bytes.size()) {
      *error = path + ": entry at " + std::to_string(at) + " runs past the end";
      return false;
    }
    size_t field = at + 8;
    auto readId = [&](ResId* id) {
      if (le16(field) == 0xFFFF) {
        id->number = le16(field + 2);
        field += 4;
        return;
      }
      while (field + 2 <= at + headerSize && le16(field) != 0) {
        id->name += static_cast<char16_t>(le16(field));
        field += 2;
      }
      field += 2;
    };
    ResEntry entry;
    readId(&entry.type);
    readId(&entry.name);
    field = (field + 3) & ~size_t(3);
    entry.language = le16(field + 6);
    entry.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + headerSize),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + headerSize + dataSize));
    if (dataSize != 0) {  // the file opens with an empty entry that marks it as a 32-bit resource file
      entries->push_back(std::move(entry));
    }
    at = (at + headerSize + dataSize + 3) & ~size_t(3);
  }
  return true;
}

}  // namespace skarveltest
