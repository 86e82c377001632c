// Netpbm PAM (P7): a text header, then rows of big-endian samples, one or two bytes each by maxval.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

#include "Escaped.h"
#include "ImageIO.h"
#include "ToolError.h"

namespace skarveltool {

namespace {

constexpr size_t kMaxHeaderBytes = 4096;

// Rows go to the file in blocks of 128 KiB, each at a multiple of it in the file, the size coreutils copies in: a
// 4K 16-bit sequence took half the system time it took written a row (30 KiB) at a time. Blocks of 256 KiB and more
// were as quick where the system had memory at hand, but up to ten times slower where it first had to find large
// pages for the cache.
constexpr size_t kBlockBytes = size_t{128} << 10;

class PamSource : public RowSource {
 public:
  PamSource(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~PamSource() override { std::fclose(file_); }
  PamSource(const PamSource&) = delete;
  PamSource& operator=(const PamSource&) = delete;

  // signature holds the bytes already read from the file's start, which a pipe cannot give back.
  void ReadHeader(std::string_view signature);
  const ImageHeader& header() const override { return header_; }
  void ReadRow(uint16_t* rgba) override;

 private:
  ToolError Corrupt(const std::string& why) const { return FailedError(Escaped(path_) + ": corrupt PAM (" + why + ")"); }

  std::FILE* file_;
  std::string path_;
  ImageHeader header_;
  int32_t rowsRead_ = 0;
  std::vector<unsigned char> raw_;
};

// Reads a non-negative decimal that fits 32 bits; anything else is a corrupt header.
bool ParseHeaderNumber(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::stoll(text);
  return true;
}

void PamSource::ReadHeader(std::string_view signature) {
  std::string text;
  for (size_t taken = 0;; ++taken) {
    const int c = taken < signature.size() ? static_cast<unsigned char>(signature[taken]) : std::fgetc(file_);
    if (c == EOF) {
      throw Corrupt("header ends before ENDHDR");
    }
    text.push_back(static_cast<char>(c));
    if (text.size() > kMaxHeaderBytes) {
      throw Corrupt("header longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
    }
    if (c == '\n') {
      // The same test as the parse below, so the samples start right after the line that it takes for the end.
      const size_t start = text.rfind('\n', text.size() - 2);
      std::istringstream words(text.substr(start == std::string::npos ? 0 : start + 1));
      std::string key;
      words >> key;
      if (key == "ENDHDR") {
        break;
      }
    }
  }

  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  if (line != "P7") {
    throw Corrupt("first line is not P7");
  }
  int64_t width = -1, height = -1, depth = -1, maxval = -1;
  std::string tupleType;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, value, extra;
    words >> key;
    if (key.empty() || key[0] == '#') {
      continue;
    }
    if (key == "ENDHDR") {
      break;
    }
    words >> value;
    int64_t* target = key == "WIDTH"    ? &width
                      : key == "HEIGHT" ? &height
                      : key == "DEPTH"  ? &depth
                      : key == "MAXVAL" ? &maxval
                                        : nullptr;
    if (target != nullptr) {
      if (!ParseHeaderNumber(value, target) || (words >> extra)) {
        throw Corrupt(key + " is not a number");
      }
    } else if (key == "TUPLTYPE") {
      tupleType = value;
    } else {
      throw Corrupt("unknown header line '" + Escaped(key) + "'");
    }
  }
  if (width < 0 || height < 0 || depth < 0 || maxval < 0) {
    throw Corrupt("WIDTH, HEIGHT, DEPTH and MAXVAL are all needed");
  }
  if (maxval < 1 || maxval > 65535) {
    throw Corrupt("MAXVAL " + std::to_string(maxval) + " is outside 1..65535");
  }
  static const struct {
    const char* name;
    int depth;
  } kTypes[] = {{"GRAYSCALE", 1}, {"GRAYSCALE_ALPHA", 2}, {"RGB", 3}, {"RGB_ALPHA", 4}};
  int expectedDepth = 0;
  for (const auto& type : kTypes) {
    if (tupleType == type.name) {
      expectedDepth = type.depth;
    }
  }
  if (tupleType.empty() && depth >= 1 && depth <= 4) {
    expectedDepth = static_cast<int>(depth);  // the tuple type may be left out; the depth then says it
  }
  if (expectedDepth == 0) {
    throw FailedError(Escaped(path_) + ": unsupported PAM tuple type '" + Escaped(tupleType) +
                      "' (GRAYSCALE, GRAYSCALE_ALPHA, RGB or RGB_ALPHA)");
  }
  if (depth != expectedDepth) {
    throw Corrupt("DEPTH " + std::to_string(depth) + " does not match TUPLTYPE " + Escaped(tupleType));
  }
  CheckImageSize(width, height, path_);
  const int64_t sampleBytes = width * height * depth * (maxval > 255 ? 2 : 1);
  const int64_t left = BytesLeft(file_);
  if (left >= 0 && left < sampleBytes) {
    throw FailedError(Escaped(path_) + ": truncated PAM (" + std::to_string(width) + "x" + std::to_string(height) +
                      " samples need " + std::to_string(sampleBytes) + " bytes, the file holds " +
                      std::to_string(left) + " after the header)");
  }
  header_.width = static_cast<int32_t>(width);
  header_.height = static_cast<int32_t>(height);
  header_.maxval = static_cast<uint32_t>(maxval);
  header_.channels = expectedDepth;
  raw_.resize(static_cast<size_t>(width) * static_cast<size_t>(depth) * (maxval > 255 ? 2 : 1));
}

void PamSource::ReadRow(uint16_t* rgba) {
  if (rowsRead_ >= header_.height) {
    throw FailedError(Escaped(path_) + ": read past the last row");
  }
  if (std::fread(raw_.data(), 1, raw_.size(), file_) != raw_.size()) {
    throw FailedError(Escaped(path_) + ": truncated PAM (data ends in row " + std::to_string(rowsRead_) + " of " +
                      std::to_string(header_.height) + ")");
  }
  ++rowsRead_;
  const bool wide = header_.maxval > 255;
  const int channels = header_.channels;
  const unsigned char* p = raw_.data();
  uint16_t sample[4] = {};
  for (int32_t x = 0; x < header_.width; ++x) {
    for (int c = 0; c < channels; ++c) {
      sample[c] = wide ? static_cast<uint16_t>((p[0] << 8) | p[1]) : p[0];
      p += wide ? 2 : 1;
      if (sample[c] > header_.maxval) {
        throw Corrupt("sample " + std::to_string(sample[c]) + " above MAXVAL in row " + std::to_string(rowsRead_ - 1));
      }
    }
    uint16_t* out = rgba + 4 * static_cast<size_t>(x);
    const auto full = static_cast<uint16_t>(header_.maxval);
    if (channels <= 2) {
      out[0] = out[1] = out[2] = sample[0];
      out[3] = channels == 2 ? sample[1] : full;
    } else {
      out[0] = sample[0];
      out[1] = sample[1];
      out[2] = sample[2];
      out[3] = channels == 4 ? sample[3] : full;
    }
  }
}

}  // namespace

std::unique_ptr<RowSource> OpenPam(std::FILE* file, const std::string& path, std::string_view signature) {
  auto source = std::make_unique<PamSource>(file, path);
  source->ReadHeader(signature);
  return source;
}

// 16-bit worlds are written with maxval 32768, the world's own range, so values pass unchanged.
void WritePam(std::FILE* file, const effecthost::World& world, const std::string& path) {
  const bool deep = world.deep();
  const size_t rowBytes = static_cast<size_t>(world.width()) * 4 * (deep ? 2 : 1);
  // Room for a whole block and the row that crosses its end.
  std::vector<unsigned char> block(kBlockBytes + std::max(rowBytes, kMaxHeaderBytes));
  const int headerBytes =
      std::snprintf(reinterpret_cast<char*>(block.data()), kMaxHeaderBytes,
                    "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL %d\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                    static_cast<int>(world.width()), static_cast<int>(world.height()), deep ? 32768 : 255);
  if (headerBytes < 0 || static_cast<size_t>(headerBytes) >= kMaxHeaderBytes) {
    throw FailedError(Escaped(path) + ": cannot write the header");
  }
  const auto put = [&](size_t bytes) {
    if (std::fwrite(block.data(), 1, bytes, file) != bytes) {
      throw FailedError(Escaped(path) + ": cannot write (disk full?)");
    }
  };
  size_t used = static_cast<size_t>(headerBytes);
  for (A_long y = 0; y < world.height(); ++y) {
    // Values pass unchanged up to maxval.
    FileRow(world, y, block.data() + used, [](A_u_short v) { return v > 32768 ? A_u_short{32768} : v; });
    used += rowBytes;
    // Each row starts below kBlockBytes, so it ends within the room.
    while (used >= kBlockBytes) {
      put(kBlockBytes);
      used -= kBlockBytes;
      std::memmove(block.data(), block.data() + kBlockBytes, used);
    }
  }
  put(used);
}

}  // namespace skarveltool
