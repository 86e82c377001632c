/*
 * Encodes a world as PNG or PAM into a temporary file, then renames that onto the target as a
 * separate step. Both temporary-writing functions run the same routine and differ only in passing
 * the world as writable, which lets the PNG encoder work over its pixels. The returned temporary
 * name belongs to the caller until CommitImage takes it.
 */
#include "ImageOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Escaped.h"
#include "TemporaryFiles.h"
#include "ToolError.h"

namespace skarveltool {

namespace {

// over is the world itself when the caller is done with it, or null.
std::string WriteTemporary(const std::string& path, const effecthost::World& world, effecthost::World* over,
                           const WriteSettings& settings) {
  // Settled before a file is created, so an unknown extension leaves nothing to remove.
  const ImageFormat format = FormatOfName(path);
  if (format == ImageFormat::kUnknown) {
    throw UsageError(Escaped(path) + ": unknown image type (use .png or .pam)");
  }
  // Beside the target, so the rename stays on one file system.
  std::string temporary;
  std::FILE* file = CreateTemporary(path, &temporary);
  if (file == nullptr) {
    throw FailedError(Escaped(path) + ": cannot write (" + std::strerror(errno) + ")");
  }
  try {
    if (format == ImageFormat::kPng && over != nullptr) {
      WritePngOver(file, *over, path, settings);
    } else if (format == ImageFormat::kPng) {
      WritePng(file, world, path, settings);
    } else {
      // Its blocks go to the file whole, as they are, rather than through the stream's buffer.
      std::setvbuf(file, nullptr, _IONBF, 0);
      WritePam(file, world, path);
    }
    // Flushing pushes out buffered bytes while the stream is still open; ferror also catches a
    // write that failed earlier.
    if (std::fflush(file) != 0 || std::ferror(file) != 0) {
      throw FailedError(Escaped(path) + ": cannot write (" + std::strerror(errno) + ")");
    }
  } catch (...) {
    std::fclose(file);
    DiscardTemporary(temporary);
    throw;
  }
  // Outside the try because fclose gives up the stream even when it fails, and the handler above
  // would close it a second time.
  if (std::fclose(file) != 0) {
    DiscardTemporary(temporary);
    throw FailedError(Escaped(path) + ": cannot write (close failed)");
  }
  return temporary;
}

}  // namespace

std::string WriteTemporaryImage(const std::string& path, const effecthost::World& world,
                                const WriteSettings& settings) {
  return WriteTemporary(path, world, nullptr, settings);
}

std::string WriteTemporaryImageOver(const std::string& path, effecthost::World& world, const WriteSettings& settings) {
  return WriteTemporary(path, world, &world, settings);
}

void CommitImage(const std::string& temporary, const std::string& path) {
  const std::error_code ec = CommitTemporary(temporary, path);
  if (ec) {
    throw FailedError(Escaped(path) + ": cannot write (" + ec.message() + ")");
  }
}

void WriteImage(const std::string& path, const effecthost::World& world, const WriteSettings& settings) {
  CommitImage(WriteTemporaryImage(path, world, settings), path);
}

}  // namespace skarveltool
