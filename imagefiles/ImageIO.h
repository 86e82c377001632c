// Reading and writing image files: PNG (when built with libpng) and Netpbm PAM.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "Image.h"
#include "World.h"

namespace effecthost {
class WorkerPool;
}

namespace skarveltool {

enum class ImageFormat { kUnknown, kPng, kPam };

// By extension, ignoring case: ".png" or ".pam".
ImageFormat FormatOfName(const std::string& name);
bool PngSupported();

// Opens a file by its content (PNG signature or "P7"), reads its header and checks its size.
std::unique_ptr<RowSource> OpenImage(const std::string& path);
// The same on an open file, which it takes; path only names the file in errors.
std::unique_ptr<RowSource> OpenImageFile(std::FILE* file, const std::string& path);

// How files are written; the defaults give today's bytes.
struct WriteSettings {
  int pngCompression = -1;      // zlib's level, 0 to 9; -1 leaves zlib's default
  bool pngThroughZlib = false;  // zlib at every level, as libpng writes: what libdeflate is held against
  // Threads a large PNG's pieces may be compressed on besides the writing thread; none, that thread alone. The
  // file is the same either way.
  effecthost::WorkerPool* pool = nullptr;
};

// The format writers, on an open file; path only names the file in errors.
void WritePng(std::FILE* file, const effecthost::World& world, const std::string& path,
              const WriteSettings& settings = {});
void WritePngOver(std::FILE* file, effecthost::World& world, const std::string& path, const WriteSettings& settings);
void WritePam(std::FILE* file, const effecthost::World& world, const std::string& path);
std::unique_ptr<RowSource> OpenPng(std::FILE* file, const std::string& path);  // takes the file
// Takes the file; signature is what was read from its start already, as from a pipe that cannot be rewound.
std::unique_ptr<RowSource> OpenPam(std::FILE* file, const std::string& path, std::string_view signature = {});

// Bytes from the file's position to its end, or -1 when that cannot be told (a pipe, say). Readers check a
// header's size against it, so that a short file claiming a large image is refused before anything is allocated.
int64_t BytesLeft(std::FILE* file);

// World samples as files hold them: 8-bit as is, 16-bit PNG scaled from 0..32768 to 0..65535 with rounding.
inline uint16_t WorldToPng16(uint16_t v) {
  const uint32_t clamped = v > 32768 ? 32768u : v;
  return static_cast<uint16_t>((clamped * 65535u + 16384u) / 32768u);
}

// One row as the files hold it: RGBA, 16-bit samples big-endian after sample16 (the format's own range). Straight-line
// per pixel, so that the compiler makes one vector loop of it.
template <class Sample16>
void FileRow(const effecthost::World& world, A_long y, unsigned char* p, Sample16 sample16) {
  const size_t width = static_cast<size_t>(world.width());
  if (world.deep()) {
    const PF_Pixel16* in = world.Row16(y);
    const auto put = [&sample16](unsigned char* to, A_u_short s) {
      const unsigned v = sample16(s);
      to[0] = static_cast<unsigned char>(v >> 8);
      to[1] = static_cast<unsigned char>(v & 0xFF);
    };
    for (size_t x = 0; x < width; ++x) {
      put(p + 8 * x, in[x].red);
      put(p + 8 * x + 2, in[x].green);
      put(p + 8 * x + 4, in[x].blue);
      put(p + 8 * x + 6, in[x].alpha);
    }
  } else {
    const PF_Pixel8* in = world.Row8(y);
    for (size_t x = 0; x < width; ++x) {
      p[4 * x] = in[x].red;
      p[4 * x + 1] = in[x].green;
      p[4 * x + 2] = in[x].blue;
      p[4 * x + 3] = in[x].alpha;
    }
  }
}

}  // namespace skarveltool
