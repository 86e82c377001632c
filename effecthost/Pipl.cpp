/*
 * Decodes a property list from raw bytes in two stages: DecodePipl splits it into properties with
 * bounds checks, and the typed readers then interpret the data of one property at a time.
 * IdentityOf and DescribePipl sit on top and choose a reader by key, the first filling a struct
 * and the second printing lines in stored order. The splitting stage knows nothing of types, so
 * data too short for its type still decodes and is noticed only when a reader refuses it.
 */
#include "Pipl.h"

#include <cstdio>

namespace effecthost {

namespace {

// Every integer in the list is little-endian, whatever machine reads it.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift: as an int, a top byte of 0x80 or more
  // shifted by 24 would not fit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Sizes in the byte stream, 10 and 16, not those of structs, which could be padded.
constexpr size_t kHeaderBytes = 2 + 4 + 4;
constexpr size_t kPropertyHeaderBytes = 4 * 4;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string FourCharText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>((code >> shift) & 0xFF);
    // Whether char is signed or not, a byte above 0x7E fails this test, so the text is four
    // printable characters whatever the code.
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

// Returns the first property with the key; a duplicate later in the list is not seen. The pointer
// goes into the vector, so it must not be kept past the Pipl or a change to properties.
const PiplProperty* Pipl::Find(uint32_t key) const {
  for (const PiplProperty& property : properties) {
    if (property.key == key) {
      return &property;
    }
  }
  return nullptr;
}

bool DecodePipl(const uint8_t* bytes, size_t size, Pipl* pipl, std::string* error) {
  *pipl = Pipl{};
  if (size < kHeaderBytes) {
    *error = "property list of " + std::to_string(size) + " bytes is shorter than its header";
    return false;
  }
  pipl->version = Le16(bytes);
  pipl->classId = Le32(bytes + 2);
  const uint32_t count = Le32(bytes + 6);
  size_t at = kHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string which = "property " + std::to_string(i + 1) + " of " + std::to_string(count);
    // at never exceeds size, so this subtraction cannot wrap.
    if (size - at < kPropertyHeaderBytes) {
      *error = which + " starts past the end of the list";
      return false;
    }
    PiplProperty property;
    property.vendor = Le32(bytes + at);
    property.key = Le32(bytes + at + 4);
    property.id = Le32(bytes + at + 8);
    property.length = Le32(bytes + at + 12);
    at += kPropertyHeaderBytes;
    // Compared with what remains rather than added to at, so a huge stored length cannot wrap a
    // sum and pass the check.
    if (property.length > size - at) {
      *error = which + " ('" + FourCharText(property.key) + "', " + std::to_string(property.length) +
               " bytes) runs past the end of the list";
      return false;
    }
    property.data.assign(bytes + at, bytes + at + property.length);
    // The last property's padding may be cut off by the resource's end; nothing follows it to misread.
    const size_t padded = (static_cast<size_t>(property.length) + 3) & ~size_t(3);
    // A length of 5 takes 8 bytes. If only 6 remain, at stops at size, which keeps the
    // subtractions above valid.
    at = padded > size - at ? size : at + padded;
    pipl->properties.push_back(std::move(property));
  }
  pipl->bytesRead = at;
  return true;
}

bool PascalString(const PiplProperty& property, std::string* text) {
  // The length byte counts only the characters, so a value of 3 needs 4 bytes of data. Bytes after
  // them are ignored.
  if (property.data.empty() || property.data[0] + size_t(1) > property.data.size()) {
    return false;
  }
  text->assign(property.data.begin() + 1, property.data.begin() + 1 + property.data[0]);
  return true;
}

bool CString(const PiplProperty& property, std::string* text) {
  for (size_t i = 0; i < property.data.size(); ++i) {
    if (property.data[i] == 0) {
      text->assign(property.data.begin(), property.data.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  // Without a NUL the data is refused, not taken whole.
  return false;
}

bool Long32(const PiplProperty& property, uint32_t* value) {
  if (property.data.size() < 4) {
    return false;
  }
  *value = Le32(property.data.data());
  return true;
}

bool Short16(const PiplProperty& property, uint16_t* value) {
  if (property.data.size() < 2) {
    return false;
  }
  *value = Le16(property.data.data());
  return true;
}

bool TwoShorts(const PiplProperty& property, uint16_t* major, uint16_t* minor) {
  if (property.data.size() < 4) {
    return false;
  }
  *major = Le16(property.data.data());
  *minor = Le16(property.data.data() + 2);
  return true;
}

PiplIdentity IdentityOf(const Pipl& pipl) {
  PiplIdentity id;
  // A key lands in missing both when it is absent and when its reader refuses the data; the
  // readers write only on success, so the field keeps its default.
  auto read = [&](const char(&key)[5], auto&& decode) {
    const PiplProperty* property = pipl.Find(FourCharCode(key));
    if (property == nullptr || !decode(*property)) {
      id.missing.push_back(key);
    }
  };
  read("kind", [&](const PiplProperty& p) { return Long32(p, &id.kind); });
  read("name", [&](const PiplProperty& p) { return PascalString(p, &id.name); });
  read("catg", [&](const PiplProperty& p) { return PascalString(p, &id.category); });
  read("8664", [&](const PiplProperty& p) { return CString(p, &id.entryPoint); });
  read("ePVR", [&](const PiplProperty& p) { return TwoShorts(p, &id.listMajor, &id.listMinor); });
  read("eSVR", [&](const PiplProperty& p) { return TwoShorts(p, &id.apiMajor, &id.apiMinor); });
  read("eVER", [&](const PiplProperty& p) { return Long32(p, &id.version); });
  read("eINF", [&](const PiplProperty& p) { return Short16(p, &id.infoFlags); });
  read("eGLO", [&](const PiplProperty& p) { return Long32(p, &id.outFlags); });
  read("eGL2", [&](const PiplProperty& p) { return Long32(p, &id.outFlags2); });
  read("eMNA", [&](const PiplProperty& p) { return PascalString(p, &id.matchName); });
  read("aeFL", [&](const PiplProperty& p) { return Long32(p, &id.reservedInfo); });
  read("eURL", [&](const PiplProperty& p) { return PascalString(p, &id.supportUrl); });
  return id;
}

std::string DescribePipl(const Pipl& pipl) {
  std::string out;
  for (const PiplProperty& p : pipl.properties) {
    std::string value;
    std::string text;
    uint32_t number = 0;
    uint16_t major = 0;
    uint16_t minor = 0;
    switch (p.key) {
      case FourCharCode("kind"):
        value = Long32(p, &number) ? "'" + FourCharText(number) + "'" : "?";
        break;
      case FourCharCode("name"):
      case FourCharCode("catg"):
      case FourCharCode("eMNA"):
      case FourCharCode("eURL"):
        value = PascalString(p, &text) ? Quoted(text) : "?";
        break;
      case FourCharCode("8664"):
        value = CString(p, &text) ? Quoted(text) : "?";
        break;
      case FourCharCode("ePVR"):
      case FourCharCode("eSVR"):
        value = TwoShorts(p, &major, &minor) ? std::to_string(major) + "." + std::to_string(minor) : "?";
        break;
      case FourCharCode("eINF"):
        value = Short16(p, &major) ? Hex(major) : "?";
        break;
      default:
        // Keys without a case print their first four bytes as a number, or a byte count when there
        // are fewer.
        value = Long32(p, &number) ? Hex(number) : std::to_string(p.data.size()) + " bytes";
        break;
    }
    char head[48];
    // Both codes are four characters and a 32-bit length has at most 10 digits, so this needs at
    // most 35 bytes with its NUL.
    std::snprintf(head, sizeof head, "  '%s' '%s' %3u bytes  ", FourCharText(p.vendor).c_str(),
                  FourCharText(p.key).c_str(), static_cast<unsigned>(p.length));
    out += head + value + "\n";
  }
  return out;
}

}  // namespace effecthost
