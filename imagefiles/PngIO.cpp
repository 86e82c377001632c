// PNG through libpng. libpng reports errors by longjmp, so every call that can fail runs inside a small function
// that holds no C++ object across the setjmp, and the reason is handed back as text.
#include "Escaped.h"
#include "ImageIO.h"
#include "PngEncode.h"
#include "ToolError.h"

#if defined(SKARVEL_HAVE_PNG)

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace skarveltool {

// Turns PNG files into rows of 16-bit RGBA samples and turns worlds into PNG files. Reading goes
// through a row source: OpenPng builds it and has the header read, which checks the size, sets up
// libpng's conversions and sizes the buffer, after which ReadRow hands out rows from top to
// bottom. Writing picks between the direct encoder and a libpng loop that sends one packed row at
// a time. A failure inside libpng leaves its text in a PngErrorText, the small function that made
// the call returns false, and its caller throws. In a build without libpng the same entry points
// only refuse.
bool PngSupported() { return true; }

namespace {

struct PngErrorText {
  // A plain array, so storing a message allocates nothing and the jump that follows skips no
  // destructor.
  char text[200] = "";
};

// Must not return to libpng, which cannot carry on after an error. The message is copied before
// the jump, since it may lie in a stack frame that the jump discards; text past 199 characters is
// cut off.
void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(sink->text, sizeof sink->text, "%s", message != nullptr ? message : "unknown error");
  png_longjmp(png, 1);
}

// Warnings (an unknown chunk, a bad gamma) do not stop a read.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng takes no short count from a read callback: either all the bytes asked for arrive or
// png_error leaves through OnPngError.
void ReadFromFile(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, file) != length) {
    png_error(png, "the file ends early");
  }
}

void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, file) != length) {
    png_error(png, "cannot write (disk full?)");
  }
}

void FlushFile(png_structp png) { std::fflush(static_cast<std::FILE*>(png_get_io_ptr(png))); }

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
};

bool ReadPngHeader(png_structp png, png_infop info, PngHeader* header) {
  // Each step arms the jump buffer anew, because the frame that armed it last has returned and a
  // jump into it would be undefined.
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  // The caller has already consumed the eight signature bytes, so the file must stand just behind
  // them here.
  png_set_sig_bytes(png, 8);
  // Sizes are checked by the caller with its own limits and message.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  // Only the pixels, the palette and the transparency matter here. Every other chunk, unknown ones too, is skipped
  // unread, so a short file cannot make libpng allocate whatever length a text chunk claims.
  static const png_byte kSkipped[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  // With no list and a count of 0 this sets the default for chunks libpng does not know; the next
  // call covers known ones by name.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  // Each entry is four letters and a zero, the last zero being the literal's own terminator: 85
  // bytes / 5 = 17 names.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, static_cast<int>(sizeof kSkipped / 5));
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType, &header->interlace,
               nullptr, nullptr);
  return true;
}

// Everything becomes 8 or 16 bits of gray, gray + alpha, RGB or RGBA.
bool SetPngTransforms(png_structp png, png_infop info, const PngHeader& header, int* channels, int* bitDepth) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  if (header.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  }
  if (header.colorType == PNG_COLOR_TYPE_GRAY && header.bitDepth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  // Adds an alpha channel: gray goes from one channel to two, RGB and expanded palettes from three
  // to four.
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_set_tRNS_to_alpha(png);
  }
  if (header.interlace != PNG_INTERLACE_NONE) {
    png_set_interlace_handling(png);
  }
  // Has to follow every transform request: only then do the channel count and bit depth describe
  // the rows libpng will deliver, which the buffers are sized by.
  png_read_update_info(png, info);
  *channels = png_get_channels(png, info);
  *bitDepth = png_get_bit_depth(png, info);
  return true;
}

bool ReadPngRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_row(png, row, nullptr);
  return true;
}

bool ReadPngImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_image(png, rows);
  return true;
}

class PngSource : public RowSource {
 public:
  PngSource(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  // Also runs when ReadHeader throws halfway. libpng accepts null pointers here, so it does not
  // matter how far the set-up got. The file belongs to this object from construction on.
  ~PngSource() override {
    png_destroy_read_struct(&png_, &info_, nullptr);
    std::fclose(file_);
  }
  PngSource(const PngSource&) = delete;
  PngSource& operator=(const PngSource&) = delete;

  void ReadHeader();
  const ImageHeader& header() const override { return header_; }
  void ReadRow(uint16_t* rgba) override;

 private:
  ToolError Corrupt() const {
    return FailedError(Escaped(path_) + ": truncated or corrupt PNG (" + Escaped(error_.text) + ")");
  }

  std::FILE* file_;
  std::string path_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  // libpng keeps this field's address, so the object must stay where it is while png_ lives.
  PngErrorText error_;
  ImageHeader header_;
  // Bits per sample after the transforms, 8 or 16, not what the file stores: a 1-bit gray file
  // gives 8.
  int bitDepth_ = 8;
  int32_t rowsRead_ = 0;
  std::vector<png_byte> raw_;  // one row; the whole image only for interlaced files, which come in passes
  bool interlaced_ = false;
};

void PngSource::ReadHeader() {
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
  info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
  if (info_ == nullptr) {
    throw FailedError(Escaped(path_) + ": out of memory opening the PNG");
  }
  png_set_read_fn(png_, file_, ReadFromFile);
  PngHeader png;
  if (!ReadPngHeader(png_, info_, &png)) {
    throw Corrupt();
  }
  // Comes before the products and allocations below, which rely on the size having been checked.
  CheckImageSize(png.width, png.height, path_);
  // Deflate packs at most 1032 bytes into one: a file shorter than that share of its pixels cannot hold them.
  const int64_t pixelBytes =
      (int64_t{png.width} * png.height * png.bitDepth * png_get_channels(png_, info_) + 7) / 8;
  // A lower bound that leaves out the filter bytes. For 1000x1000 RGBA at 8 bits, 4000000 / 1032
  // gives 3875 bytes; a file with fewer left is refused before any pixel buffer is allocated. A
  // negative BytesLeft skips the test.
  const int64_t needed = pixelBytes / 1032;
  const int64_t left = BytesLeft(file_);
  if (left >= 0 && left < needed) {
    throw FailedError(Escaped(path_) + ": truncated or corrupt PNG (a " + std::to_string(png.width) + "x" +
                      std::to_string(png.height) + " image needs at least " + std::to_string(needed) +
                      " bytes of data, the file holds " + std::to_string(left) + ")");
  }
  int channels = 0;
  if (!SetPngTransforms(png_, info_, png, &channels, &bitDepth_)) {
    throw Corrupt();
  }
  // ReadRow relies on this: its sample array holds four channels, and it knows only one-byte and
  // two-byte samples.
  if (channels < 1 || channels > 4 || (bitDepth_ != 8 && bitDepth_ != 16)) {
    throw FailedError(Escaped(path_) + ": unsupported PNG layout (" + std::to_string(channels) + " channels of " +
                      std::to_string(bitDepth_) + " bits)");
  }
  header_.width = static_cast<int32_t>(png.width);
  header_.height = static_cast<int32_t>(png.height);
  header_.maxval = bitDepth_ == 16 ? 65535u : 255u;
  header_.channels = channels;
  const size_t rowBytes = static_cast<size_t>(png.width) * static_cast<size_t>(channels) * (bitDepth_ / 8);
  interlaced_ = png.interlace != PNG_INTERLACE_NONE;
  // No row is final until the last pass, so the whole image is decoded now and ReadRow merely
  // walks through it. raw_ gets its full size first, because resizing it later would leave the row
  // pointers dangling.
  if (interlaced_) {
    raw_.resize(rowBytes * png.height);
    std::vector<png_bytep> rows(png.height);
    for (png_uint_32 y = 0; y < png.height; ++y) {
      rows[y] = raw_.data() + rowBytes * y;
    }
    if (!ReadPngImage(png_, rows.data())) {
      throw Corrupt();
    }
  } else {
    raw_.resize(rowBytes);
  }
}

// Writes 4 x width samples to rgba. Values keep the file's range, 0 to maxval, and are not scaled:
// an 8-bit 200 stays 200.
void PngSource::ReadRow(uint16_t* rgba) {
  if (rowsRead_ >= header_.height) {
    throw FailedError(Escaped(path_) + ": read past the last row");
  }
  const size_t rowBytes = static_cast<size_t>(header_.width) * static_cast<size_t>(header_.channels) * (bitDepth_ / 8);
  const png_byte* p = raw_.data();
  if (interlaced_) {
    p += rowBytes * static_cast<size_t>(rowsRead_);
  } else if (!ReadPngRow(png_, raw_.data())) {
    throw Corrupt();
  }
  // Counted only once the row is in hand; for interlaced images this is also the index of the next
  // row in raw_.
  ++rowsRead_;
  const bool wide = bitDepth_ == 16;
  const int channels = header_.channels;
  const auto full = static_cast<uint16_t>(header_.maxval);
  uint16_t sample[4] = {};
  for (int32_t x = 0; x < header_.width; ++x) {
    for (int c = 0; c < channels; ++c) {
      // PNG stores the high byte first, so 0x12 0x34 becomes 0x1234 whatever the machine's byte
      // order.
      sample[c] = wide ? static_cast<uint16_t>((p[0] << 8) | p[1]) : p[0];
      p += wide ? 2 : 1;
    }
    uint16_t* out = rgba + 4 * static_cast<size_t>(x);
    // Gray is repeated into red, green and blue, and a missing alpha becomes fully opaque: 255 or
    // 65535.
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

// Borrowed pointers only: WritePngThroughLibpng owns what they point to, so a jump out of
// WritePngRows leaks nothing. row needs 4 bytes a pixel, or 8 for deep worlds.
struct PngWriteJob {
  png_structp png;
  png_infop info;
  const effecthost::World* world;
  png_bytep row;  // one row of the file, RGBA
};

bool WritePngRows(const PngWriteJob& job) {
  if (setjmp(png_jmpbuf(job.png))) {
    return false;
  }
  const effecthost::World& world = *job.world;
  const bool deep = world.deep();
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(world.width()), static_cast<png_uint_32>(world.height()),
               deep ? 16 : 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job.png, job.info);
  const A_long width = world.width();
  for (A_long y = 0; y < world.height(); ++y) {
    png_bytep p = job.row;
    if (deep) {
      const PF_Pixel16* in = world.Row16(y);
      for (A_long x = 0; x < width; ++x) {
        const uint16_t samples[4] = {WorldToPng16(in[x].red), WorldToPng16(in[x].green), WorldToPng16(in[x].blue),
                                     WorldToPng16(in[x].alpha)};
        // High byte first, as PNG requires: 0x1234 goes out as 0x12, 0x34.
        for (uint16_t s : samples) {
          *p++ = static_cast<png_byte>(s >> 8);
          *p++ = static_cast<png_byte>(s & 0xFF);
        }
      }
    } else {
      const PF_Pixel8* in = world.Row8(y);
      for (A_long x = 0; x < width; ++x) {
        *p++ = in[x].red;
        *p++ = in[x].green;
        *p++ = in[x].blue;
        *p++ = in[x].alpha;
      }
    }
    // libpng is done with the buffer when this returns, so one row's memory serves the whole
    // image.
    png_write_row(job.png, job.row);
  }
  png_write_end(job.png, nullptr);
  return true;
}

}  // namespace

// Takes over the file: the source closes it, also when reading the header throws.
std::unique_ptr<RowSource> OpenPng(std::FILE* file, const std::string& path) {
  auto source = std::make_unique<PngSource>(file, path);
  source->ReadHeader();
  return source;
}

void WritePng(std::FILE* file, const effecthost::World& world, const std::string& path, const WriteSettings& settings) {
  if (PngEncodesDirectly(world)) {
    EncodePng(file, world, path, settings);
  } else {
    WritePngThroughLibpng(file, world, path, settings);
  }
}

// The world's pixels must be treated as lost afterwards, although the libpng branch takes the
// world as const and leaves them alone.
void WritePngOver(std::FILE* file, effecthost::World& world, const std::string& path, const WriteSettings& settings) {
  if (PngEncodesDirectly(world)) {
    EncodePngOver(file, world, path, settings);
  } else {
    WritePngThroughLibpng(file, world, path, settings);
  }
}

void WritePngThroughLibpng(std::FILE* file, const effecthost::World& world, const std::string& path,
                           const WriteSettings& settings) {
  // Declared here so that it outlives the libpng structs: the text is still read after they are
  // destroyed.
  PngErrorText error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw FailedError(Escaped(path) + ": out of memory writing the PNG");
  }
  png_set_write_fn(png, file, WriteToFile, FlushFile);
  // A negative setting leaves libpng's own default level in place.
  if (settings.pngCompression >= 0) {
    png_set_compression_level(png, settings.pngCompression);
  }
  // Allocated outside the function that libpng may jump out of. A deep world 1920 pixels wide
  // needs 1920 x 4 x 2 = 15360 bytes.
  std::vector<png_byte> row(static_cast<size_t>(world.width()) * 4 * (world.deep() ? 2 : 1));
  const bool ok = WritePngRows(PngWriteJob{png, info, &world, row.data()});
  // Runs before the result is looked at, so success and failure both free the structs.
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    throw FailedError(Escaped(path) + ": cannot write the PNG (" + Escaped(error.text) + ")");
  }
}

}  // namespace skarveltool

#else  // built without libpng: PAM only

namespace skarveltool {

bool PngSupported() { return false; }

// Closes the file before throwing, since OpenPng takes ownership of it in either build.
std::unique_ptr<RowSource> OpenPng(std::FILE* file, const std::string& path) {
  std::fclose(file);
  throw FailedError(Escaped(path) + ": PNG support is not built in (use PAM)");
}

// A usage error, exit status 2, where OpenPng reports status 3: here the output format asked for
// is at fault. The file is left untouched and open.
void WritePng(std::FILE*, const effecthost::World&, const std::string& path, const WriteSettings&) {
  throw UsageError(Escaped(path) + ": PNG support is not built in (use .pam)");
}

void WritePngOver(std::FILE*, effecthost::World&, const std::string& path, const WriteSettings&) {
  throw UsageError(Escaped(path) + ": PNG support is not built in (use .pam)");
}

}  // namespace skarveltool

#endif
