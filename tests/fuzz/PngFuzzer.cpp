// libFuzzer target for the PNG reader: each input is a whole file, whose chunk checksums are made right before it
// is read, so that mutations reach the chunks' contents instead of stopping at a checksum. Whatever its bytes, the
// file is either refused with one printable line naming it, or read as an image of the size and depth its IHDR
// gives, with the channels its colour type and any transparency chunk make.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ReaderFuzzing.h"

namespace {

uint32_t BigEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Rewrites the checksum of every whole chunk; tells whether a tRNS chunk is among them.
bool FixChecksums(std::vector<uint8_t>* bytes) {
  bool transparency = false;
  size_t at = sizeof kSignature;
  while (bytes->size() - at >= 12) {
    const uint32_t length = BigEndian(bytes->data() + at);
    if (length > bytes->size() - at - 12) {
      break;
    }
    uint8_t* type = bytes->data() + at + 4;
    transparency = transparency || std::memcmp(type, "tRNS", 4) == 0;
    const uLong crc = crc32(crc32(0, nullptr, 0), type, length + 4);
    uint8_t* out = type + 4 + length;
    out[0] = static_cast<uint8_t>(crc >> 24);
    out[1] = static_cast<uint8_t>(crc >> 16);
    out[2] = static_cast<uint8_t>(crc >> 8);
    out[3] = static_cast<uint8_t>(crc);
    at += 12 + length;
  }
  return transparency;
}

// The first IHDR chunk: width, height, bit depth, colour type. libpng skips unknown chunks that come before it, so
// an accepted file's IHDR need not be its first chunk.
fuzzcheck::Expected ReadExpected(const std::vector<uint8_t>& bytes, bool transparency) {
  fuzzcheck::Expected e;
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
    return e;
  }
  const uint8_t* ihdr = nullptr;
  for (size_t at = sizeof kSignature; bytes.size() - at >= 8;) {
    const uint32_t length = BigEndian(bytes.data() + at);
    if (std::memcmp(bytes.data() + at + 4, "IHDR", 4) == 0) {
      if (length >= 13 && bytes.size() - at - 8 >= 13) {
        ihdr = bytes.data() + at + 8;
      }
      break;
    }
    if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) {
      break;
    }
    at += 12 + length;
  }
  if (ihdr == nullptr) {
    return e;
  }
  e.width = BigEndian(ihdr);
  e.height = BigEndian(ihdr + 4);
  e.maxval = ihdr[8] == 16 ? 65535u : 255u;
  static const int kChannels[7] = {1, 0, 3, 3, 2, 0, 4};  // by colour type: gray, -, RGB, palette, gray + alpha, -, RGBA
  const int base = ihdr[9] < 7 ? kChannels[ihdr[9]] : 0;
  e.channels[0] = base;
  e.channels[1] = transparency && (base == 1 || base == 3) ? base + 1 : base;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  const bool transparency = bytes.size() >= sizeof kSignature && FixChecksums(&bytes);
  fuzzcheck::ReadAndCheck(bytes, ReadExpected(bytes, transparency));
  return 0;
}
