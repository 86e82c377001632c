// A module's property list ("PIPL" resource): decoded from its bytes as a host reads it before loading the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace effecthost {

// A four-character code as one 32-bit value, first character in the high byte ('8BIM' is 0x3842494D).
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}
std::string FourCharText(uint32_t code);

struct PiplProperty {
  uint32_t vendor = 0;
  uint32_t key = 0;
  uint32_t id = 0;
  uint32_t length = 0;        // as stored
  std::vector<uint8_t> data;  // the stored length's bytes
};

struct Pipl {
  uint16_t version = 0;
  uint32_t classId = 0;  // the 32-bit word after the version
  std::vector<PiplProperty> properties;
  size_t bytesRead = 0;  // up to the end of the last property's padding

  const PiplProperty* Find(uint32_t key) const;
};

// Fails with a reason when the bytes do not hold the whole list they announce. Each property is followed by
// padding to a multiple of 4 counted from its data's start.
bool DecodePipl(const uint8_t* bytes, size_t size, Pipl* pipl, std::string* error);

// Typed views of one property's data; false when the data is too short for the type.
bool PascalString(const PiplProperty& property, std::string* text);  // length byte, then the characters
bool CString(const PiplProperty& property, std::string* text);       // characters up to a NUL inside the data
bool Long32(const PiplProperty& property, uint32_t* value);
bool Short16(const PiplProperty& property, uint16_t* value);
bool TwoShorts(const PiplProperty& property, uint16_t* major, uint16_t* minor);  // major first

// The identity a host takes from the list; a field stays empty or 0 when its property is missing or malformed,
// and missing names the keys that were.
struct PiplIdentity {
  uint32_t kind = 0;
  std::string name;
  std::string category;
  std::string entryPoint;  // the x64 Windows entry, '8664'
  uint16_t listMajor = 0, listMinor = 0;
  uint16_t apiMajor = 0, apiMinor = 0;
  uint32_t version = 0;
  uint16_t infoFlags = 0;
  uint32_t outFlags = 0;
  uint32_t outFlags2 = 0;
  std::string matchName;
  uint32_t reservedInfo = 0;
  std::string supportUrl;
  std::vector<std::string> missing;
};
PiplIdentity IdentityOf(const Pipl& pipl);

// One line per property: vendor, key, length and the value as its key's type reads it.
std::string DescribePipl(const Pipl& pipl);

// Reads the module's "PIPL" resource 16000 (US English) as a host does, without running the module's code.
// Only Windows modules carry resources; elsewhere this fails with a reason.
bool ReadModulePipl(const std::string& modulePath, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace effecthost
