/*
 * Reads the compiled resources and checks the property list and the version block inside them.
 * Resources loads the entries, Find picks one by type and number, and PiplBytes hands the list's
 * raw bytes to the decoder. The decoded list is then held against literal bytes and against what
 * the loaded module reports through registration and global setup. Each test first skips itself
 * when there are no resources, as happens in a build without SKARVEL_RES_FILE.
 */
#include <cstring>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "Pipl.h"
#include "Registration.h"
#include "ResFile.h"

namespace {

using skarveltest::LoadedModule;
using effecthost::FourCharCode;

// The resource script compiled by the cross tools' windres; the Windows module links the same script.
std::vector<skarveltest::ResEntry> Resources() {
#ifdef SKARVEL_RES_FILE
  std::vector<skarveltest::ResEntry> entries;
  std::string error;
  // A read error marks the test as failed. If the entries are empty as well, the skip that follows
  // does not undo that failure.
  if (!skarveltest::ReadResFile(SKARVEL_RES_FILE, &entries, &error)) {
    ADD_FAILURE() << error;
  }
  return entries;
#else
  return {};
#endif
}

// A type has either a name or a number, and both are compared: the property list is looked up as
// u"PIPL" with 0, the version block as an empty name with 16. The result points into entries, so
// the vector must outlive it and stay unchanged. Null means no match.
const skarveltest::ResEntry* Find(const std::vector<skarveltest::ResEntry>& entries, const std::u16string& typeName,
                                  uint16_t typeNumber, uint16_t id) {
  for (const auto& entry : entries) {
    if (entry.type.name == typeName && entry.type.number == typeNumber && entry.name.name.empty() &&
        entry.name.number == id) {
      return &entry;
    }
  }
  return nullptr;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper, and the test would run on.
#define SKIP_WITHOUT_RESOURCES()                                                   \
  do {                                                                             \
    if (Resources().empty()) GTEST_SKIP() << "no windres: resources not compiled"; \
  } while (0)

// Taking the array by reference keeps embedded zero bytes, which a C string would stop at. Only
// the literal's own terminator is dropped, so "\2\0\0\0" gives four bytes.
template <size_t N>
std::vector<uint8_t> Bytes(const char (&text)[N]) {
  return std::vector<uint8_t>(text, text + N - 1);
}

std::vector<uint8_t> PiplBytes() {
  const auto entries = Resources();
  const auto* pipl = Find(entries, u"PIPL", 0, 16000);
  if (pipl == nullptr) {
    ADD_FAILURE() << "no PIPL resource 16000";
    return {};
  }
  EXPECT_EQ(pipl->language, 1033);
  // Returned as a copy, since pipl points into the local entries.
  return pipl->data;
}

TEST(PropertyList, HoldsThirteenPropertiesInOrderWithPaddedData) {
  SKIP_WITHOUT_RESOURCES();
  const std::vector<uint8_t> bytes = PiplBytes();
  ASSERT_FALSE(bytes.empty());
  // Header: 16-bit version 1, a 32-bit 0, the count; then the first property's vendor, key, id and length as a
  // host sees them, four-character codes byte-reversed.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30),
            Bytes("\1\0\0\0\0\0\15\0\0\0MIB8dnik\0\0\0\0\4\0\0\0TKFe"));

  effecthost::Pipl pipl;
  std::string error;
  ASSERT_TRUE(effecthost::DecodePipl(bytes.data(), bytes.size(), &pipl, &error)) << error;
  EXPECT_EQ(pipl.version, 1);
  EXPECT_EQ(pipl.classId, 0u);
  EXPECT_EQ(pipl.bytesRead, bytes.size());

  struct Row {
    const char* key;
    std::vector<uint8_t> data;  // padding included
  };
  // The escapes are octal. In "name", \012 is a length of 10, followed by ten characters and one
  // zero: 12 bytes, a multiple of 4. In "catg", \070 is 56, and 1 + 56 + 3 makes 60. "MainEntry"
  // has no length byte and is filled up with zeros to 12.
  const Row rows[] = {
      {"kind", Bytes("TKFe")},
      {"name", Bytes("\012TQ Skarvel\0")},
      {"catg", Bytes("\070$$$/MediaCore/FiltersAndEffects/Category/Distort=Distort\0\0\0")},
      {"8664", Bytes("MainEntry\0\0\0")},
      {"ePVR", Bytes("\2\0\0\0")},
      {"eSVR", Bytes("\15\0\34\0")},
      {"eVER", Bytes("\0\6\13\0")},
      {"eINF", Bytes("\0\0\0\0")},
      {"eGLO", Bytes("\100\0\0\2")},
      {"eGL2", Bytes("\0\0\0\10")},
      {"eMNA", Bytes("\012TQ Skarvel\0")},
      {"aeFL", Bytes("\0\0\0\0")},
      {"eURL", Bytes("\046https://www.ternquay.example/ostrello/\0")},
  };
  // Has to stop the test on a mismatch, because the loop indexes both lists by the same i.
  ASSERT_EQ(pipl.properties.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const effecthost::PiplProperty& p = pipl.properties[i];
    SCOPED_TRACE(rows[i].key);
    EXPECT_EQ(effecthost::FourCharText(p.key), rows[i].key);
    EXPECT_EQ(p.vendor, FourCharCode("8BIM"));
    EXPECT_EQ(p.id, 0u);
    EXPECT_EQ(p.length, rows[i].data.size());
    EXPECT_EQ(p.data, rows[i].data);
  }
}

// What a host reads from the list before loading the module equals what the module says once loaded.
TEST(PropertyList, AgreesWithRegistrationAndGlobalSetup) {
  SKIP_WITHOUT_RESOURCES();
  const std::vector<uint8_t> bytes = PiplBytes();
  effecthost::Pipl pipl;
  std::string error;
  ASSERT_TRUE(effecthost::DecodePipl(bytes.data(), bytes.size(), &pipl, &error)) << error;
  const effecthost::PiplIdentity id = effecthost::IdentityOf(pipl);
  EXPECT_TRUE(id.missing.empty());

  effecthost::Registration reg;
  // The identity has two sources: names, kind and API version come from the registration call,
  // while the version and flags come from out data, which global setup must fill before it is
  // compared.
  ASSERT_EQ(effecthost::Register(LoadedModule(), &reg, &error), PF_Err_NONE) << error;
  effecthost::Host host(LoadedModule());
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);

  EXPECT_EQ(id.kind, static_cast<uint32_t>(reg.kind));
  EXPECT_EQ(id.name, reg.name);
  EXPECT_EQ(id.matchName, reg.matchName);
  EXPECT_EQ(id.category, reg.category);
  EXPECT_EQ(id.entryPoint, reg.entryPoint);
  EXPECT_EQ(id.apiMajor, reg.apiMajor);
  EXPECT_EQ(id.apiMinor, reg.apiMinor);
  EXPECT_EQ(id.supportUrl, reg.supportUrl);
  EXPECT_EQ(id.version, host.outData().my_version);
  EXPECT_EQ(id.outFlags, static_cast<uint32_t>(host.outData().out_flags));
  EXPECT_EQ(id.outFlags2, static_cast<uint32_t>(host.outData().out_flags2));
  EXPECT_EQ(id.reservedInfo, 0u);  // the registration call passes 8 here
  EXPECT_EQ(id.listMajor, 2);
  EXPECT_EQ(id.listMinor, 0);
}

TEST(PropertyList, DecoderRefusesEveryTruncationAndAnOverstatedCount) {
  SKIP_WITHOUT_RESOURCES();
  std::vector<uint8_t> bytes = PiplBytes();
  effecthost::Pipl pipl;
  std::string error;
  // Tries every proper prefix, the empty one included. The error is cleared each round so that an
  // earlier message cannot pass for this one's.
  for (size_t size = 0; size < bytes.size(); ++size) {
    error.clear();
    EXPECT_FALSE(effecthost::DecodePipl(bytes.data(), size, &pipl, &error)) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
  // Byte 6 is the low byte of the count, after 2 bytes of version and 4 of zero. Raising it from
  // 13 to 14 makes the decoder run out of data on the last property.
  bytes[6] = 14;
  EXPECT_FALSE(effecthost::DecodePipl(bytes.data(), bytes.size(), &pipl, &error));
  EXPECT_NE(error.find("property 14 of 14"), std::string::npos) << error;
}

TEST(VersionResource, NamesTheProductAndVersion) {
  SKIP_WITHOUT_RESOURCES();
  const auto entries = Resources();
  const auto* version = Find(entries, u"", 16, 1);  // RT_VERSION
  ASSERT_NE(version, nullptr);
  const std::vector<uint8_t>& data = version->data;
  // The fixed part follows the block's header and its UTF-16 key "VS_VERSION_INFO" (padded to 4).
  const size_t fixed = 6 + 32 + 2;
  // Offset 40 is 6 bytes of header, 32 for fifteen characters and their terminator, and 2 of
  // padding. The furthest read below starts at 52 and ends at 56, just within this bound.
  ASSERT_GE(data.size(), fixed + 16);
  auto le32 = [&](size_t at) {
    // Each byte is widened to unsigned before the shift, so a high byte moved up by 24 never lands
    // in a sign bit.
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
  };
  EXPECT_EQ(le32(fixed), 0xFEEF04BDu);
  EXPECT_EQ(le32(fixed + 8), 0x00010006u);   // file version 1.6
  EXPECT_EQ(le32(fixed + 12), 0x00000000u);  // .0.0
  // Searches for the value from the key onwards, so the padding between them need not be worked
  // out. The terminator on each stops a longer key or value from matching by its beginning.
  auto holds = [&](const std::string& key, const std::string& value) {
    std::u16string pair;
    for (char c : key) pair += static_cast<char16_t>(c);
    const std::u16string wideValue(value.begin(), value.end());
    std::u16string text;
    for (size_t i = 0; i + 1 < data.size(); i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const size_t at = text.find(pair + u'\0');
    return at != std::u16string::npos && text.find(wideValue + u'\0', at) != std::u16string::npos;
  };
  EXPECT_TRUE(holds("ProductName", "TQ Skarvel"));
  EXPECT_TRUE(holds("ProductVersion", "1.6.0.0"));
  EXPECT_TRUE(holds("FileVersion", "1.6.0.0"));
  EXPECT_TRUE(holds("FileDescription", "Opens a hole in the layer."));
  EXPECT_TRUE(holds("OriginalFilename", "Skarvel.aex"));
}

}  // namespace
