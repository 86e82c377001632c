/*
 * Opens image files and picks the reader by their first bytes; the extension counts only in
 * FormatOfName. OpenImage turns a path into an open file and hands it to OpenImageFile, which
 * passes it on to OpenPng or OpenPam, or closes it when neither format fits. CheckImageSize and
 * BytesLeft let a reader refuse a header before it allocates for it.
 */
#include "ImageIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Escaped.h"
#include "ToolError.h"

namespace skarveltool {

namespace fs = std::filesystem;

void CheckImageSize(int64_t width, int64_t height, const std::string& what) {
  if (width <= 0 || height <= 0) {
    throw FailedError(Escaped(what) + ": image has no pixels (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  }
  // The sides are tested first, so the product is only taken of two 32-bit values and cannot
  // overflow 64 bits.
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    throw FailedError(Escaped(what) + ": image size " + std::to_string(width) + "x" + std::to_string(height) +
                      " is too large (at most " + std::to_string(kMaxImageSide) + " per side and " +
                      std::to_string(kMaxImagePixels) + " pixels)");
  }
}

int64_t BytesLeft(std::FILE* file) {
#if defined(_WIN32)
  // Plain ftell returns a long, which has 32 bits on Windows and cannot hold positions in files of
  // 2 GiB and more.
  const auto tell = [&] { return static_cast<int64_t>(_ftelli64(file)); };
  const auto seek = [&](int64_t to, int whence) { return _fseeki64(file, to, whence) == 0; };
#else
  const auto tell = [&] { return static_cast<int64_t>(ftello(file)); };
  const auto seek = [&](int64_t to, int whence) { return fseeko(file, static_cast<off_t>(to), whence) == 0; };
#endif
  const int64_t at = tell();
  if (at < 0 || !seek(0, SEEK_END)) {
    return -1;
  }
  const int64_t end = tell();
  // The position is put back because the caller goes on reading from there; if that fails, the
  // size counts as unknown too.
  if (!seek(at, SEEK_SET) || end < at) {
    return -1;
  }
  return end - at;
}

ImageFormat FormatOfName(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The dot is part of what extension() returns.
  if (ext == ".png") {
    return ImageFormat::kPng;
  }
  if (ext == ".pam") {
    return ImageFormat::kPam;
  }
  return ImageFormat::kUnknown;
}

std::unique_ptr<RowSource> OpenImage(const std::string& path) {
  std::error_code ec;
  // fopen can succeed on a folder on POSIX systems, with only the reads failing later. With ec, a
  // failed check gives false instead of throwing, and fopen then reports the reason.
  if (fs::is_directory(path, ec)) {
    throw FailedError(Escaped(path) + ": is a folder, not an image");
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw FailedError(Escaped(path) + ": cannot open (" + std::strerror(errno) + ")");
  }
  return OpenImageFile(file, path);
}

std::unique_ptr<RowSource> OpenImageFile(std::FILE* file, const std::string& path) {
  unsigned char magic[8] = {};
  const size_t got = std::fread(magic, 1, sizeof magic, file);
  static const unsigned char kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The signature is already consumed here, so OpenPng gets the file eight bytes in.
  if (got == sizeof magic && std::memcmp(magic, kPngMagic, sizeof magic) == 0) {
    return OpenPng(file, path);
  }
  // Fewer than eight bytes will do for a PAM, and the whitespace test keeps out data that merely
  // begins with P7.
  if (got >= 3 && magic[0] == 'P' && magic[1] == '7' && std::isspace(magic[2])) {
    // Handed on rather than rewound: a pipe, a FIFO or standard input cannot go back.
    return OpenPam(file, path, std::string_view(reinterpret_cast<const char*>(magic), got));
  }
  // No reader has taken the file, so it is closed here before the throw.
  std::fclose(file);
  throw FailedError(Escaped(path) + (got == 0 ? ": file is empty" : ": neither a PNG nor a PAM (P7) image"));
}

}  // namespace skarveltool
