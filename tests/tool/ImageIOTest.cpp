// PNG and PAM as the tool reads and writes them: round trips at both depths, the files' own scale, every input
// layout, and files that are missing, cut short, corrupt or claim an absurd size.
#include <cstring>
#include <functional>

#include "ImageOutput.h"
#include "ToolError.h"
#include "ToolTestSupport.h"

#if defined(SKARVEL_HAVE_PNG)
#include <png.h>
#endif

namespace {

using effecthost::World;
using skarveltool::FormatOfName;
using skarveltool::ImageFormat;
using skarveltool::OpenImage;
using skarveltool::PngSupported;
using skarveltool::ToolError;
using skarveltool::WriteImage;
using effecthost::World;
using tooltest::At;
using tooltest::Pixel;
using tooltest::ReadBytes;
using tooltest::ReadWorld;
using tooltest::SamePixels;
using tooltest::ScratchDir;
using tooltest::WriteBytes;

// Odd sizes, every channel different, and each depth's extremes (0, 1, the top and one below it) present.
World Varied(bool deep) {
  // The grid has 407 pixels, so i runs to 406 and red wraps even at 16 bits: 406 x 97 = 39382,
  // taken modulo 32769.
  World world(37, 11, deep);
  const int top = deep ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
  for (A_long y = 0; y < world.height(); ++y) {
    for (A_long x = 0; x < world.width(); ++x) {
      const int i = y * world.width() + x;
      // Different multipliers keep the channels apart, so a swapped or repeated channel shows. In
      // 8 bits pixel (3, 0) is red 291 % 256 = 35, green 100, blue 255 - 39 = 216, alpha 87.
      tooltest::Set(
          world, x, y,
          Pixel{(i * 97) % (top + 1), (i * 31 + 7) % (top + 1), top - (i * 13) % (top + 1), (x * 29 + y) % (top + 1)});
    }
  }
  // Set after the loop, which would otherwise overwrite these two pixels. Between them they put
  // both ends of the range, and the values next to those ends, into colour and alpha alike.
  tooltest::Set(world, 0, 0, Pixel{0, 1, top, top - 1});
  tooltest::Set(world, 1, 0, Pixel{top, top - 1, 0, 1});
  return world;
}

TEST(ImageFiles, RoundTripKeepsEveryPixelAtBothDepths) {
  ScratchDir dir;
  for (const char* name : {"round.png", "round.pam"}) {
    for (const bool deep : {false, true}) {
      SCOPED_TRACE(std::string(name) + (deep ? " 16-bit" : " 8-bit"));
      // A build without PNG passes over this name and goes on, so PAM is still tested.
      if (FormatOfName(name) == ImageFormat::kPng && !PngSupported()) {
        continue;
      }
      const World original = Varied(deep);
      WriteImage(dir / name, original);
      // No depth is given, so the world takes the file's own, and a wrong depth fails too. The
      // 16-bit PNG comes back exact although it is rescaled twice: a world step is almost two file
      // steps, so rounding cannot reach a neighbour. 32767 goes out as 65533 and returns as
      // 32766.99998, rounded to 32767.
      EXPECT_TRUE(SamePixels(ReadWorld(dir / name), original));
    }
  }
}

// PAM goes out in blocks of 128 KiB: files of one block and a little, with a row across the end of the block, and
// of many, hold their header and every row once, in order.
TEST(ImageFiles, PamFilesOfSeveralBlocksHoldEveryRowOnce) {
  struct Case {
    A_long width, height;
    bool deep;
  };
  // At 8 bytes a pixel, 1031 pixels make rows of 8248 bytes: 15 rows end at 123720 and the 16th
  // runs past 131072, the end of the first block. The second case is 3001 x 4 x 700 = 8402800
  // bytes, a little over 64 blocks. The last has 16 bytes of samples, far less than one block.
  for (const Case c : {Case{1031, 17, true}, Case{3001, 700, false}, Case{2, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.deep ? " 16-bit" : " 8-bit"));
    ScratchDir dir;
    World original(c.width, c.height, c.deep);
    const int top = c.deep ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
    for (A_long y = 0; y < c.height; ++y) {
      for (A_long x = 0; x < c.width; ++x) {
        // Green is the row number, modulo 256 in 8 bits, so a row that is lost, doubled or swapped
        // with its neighbour changes the picture.
        tooltest::Set(original, x, y,
                      Pixel{(x + y) % (top + 1), y % (top + 1), x % (top + 1), (x * 7 + y * 3) % (top + 1)});
      }
    }
    WriteImage(dir / "blocks.pam", original);
    // The header is spelled out here rather than taken from the writer, so a change to a single
    // byte of the format is noticed.
    const std::string header = "P7\nWIDTH " + std::to_string(c.width) + "\nHEIGHT " + std::to_string(c.height) +
                               "\nDEPTH 4\nMAXVAL " + std::to_string(c.deep ? 32768 : 255) +
                               "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const std::string bytes = ReadBytes(dir / "blocks.pam");
    // Checked on the file itself, since a reader that stops after the last row would not notice
    // extra bytes. Starting the product with size_t keeps it out of 32-bit arithmetic. The first
    // case needs 1031 x 17 x 8 = 140216 bytes after its header.
    EXPECT_EQ(bytes.size(), header.size() + size_t{4} * (c.deep ? 2 : 1) * c.width * c.height);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_TRUE(SamePixels(ReadWorld(dir / "blocks.pam"), original));
  }
}

// Reads the samples of the file's first row as stored, before any rescaling.
std::vector<uint16_t> RawFirstRow(const std::string& path, uint32_t* maxval) {
  auto source = OpenImage(path);
  *maxval = source->header().maxval;
  // Room for four samples a pixel whatever the file stores, because rows are handed out as RGBA.
  std::vector<uint16_t> row(static_cast<size_t>(source->header().width) * 4);
  source->ReadRow(row.data());
  return row;
}

// 16-bit PNG spans 0..65535, so world values scale by 65535 / 32768 with rounding: 1 -> 1.99997 -> 2,
// 16384 -> 32767.5 -> 32768. 16-bit PAM keeps the world's own range, maxval 32768.
TEST(ImageFiles, SixteenBitFilesHoldTheirDocumentedScale) {
  ScratchDir dir;
  World world(4, 1, true);
  const int values[] = {0, 1, 16384, 32768};
  for (A_long x = 0; x < 4; ++x) {
    // One value in all four channels lets a single expected number serve each of them, and shows
    // that alpha is scaled just as colour is.
    tooltest::Set(world, x, 0, Pixel{values[x], values[x], values[x], values[x]});
  }
  struct Row {
    const char* name;
    uint32_t maxval;
    uint16_t expected[4];
  };
  for (const Row& row :
       {Row{"scale.png", 65535, {0, 2, 32768, 65535}}, Row{"scale.pam", 32768, {0, 1, 16384, 32768}}}) {
    SCOPED_TRACE(row.name);
    if (FormatOfName(row.name) == ImageFormat::kPng && !PngSupported()) {
      continue;
    }
    WriteImage(dir / row.name, world);
    uint32_t maxval = 0;
    // Taken from the source rather than through a world, where scaling back would hide the file's
    // own range.
    const std::vector<uint16_t> samples = RawFirstRow(dir / row.name, &maxval);
    EXPECT_EQ(maxval, row.maxval);
    for (size_t x = 0; x < 4; ++x) {
      for (size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(samples[x * 4 + c], row.expected[x]) << "pixel " << x << " channel " << c;
      }
    }
  }
}

std::string PamBytes(int width, int height, int depth, int maxval, const char* tupleType,
                     const std::vector<int>& samples) {
  // The fields go in as given, with no check against each other or against the samples, so the
  // same helper makes sound files and ones whose header lies. The comment line inside the header
  // makes the reader skip one each time.
  std::string bytes = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " +
                      std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) + "\n# a comment\nTUPLTYPE " +
                      tupleType + "\nENDHDR\n";
  for (int s : samples) {
    // PAM samples take two bytes, high byte first, once MAXVAL passes 255: with MAXVAL 1000, 500
    // is written as 01 F4.
    if (maxval > 255) {
      bytes.push_back(static_cast<char>(s >> 8));
    }
    bytes.push_back(static_cast<char>(s & 0xFF));
  }
  return bytes;
}

#if defined(SKARVEL_HAVE_PNG)
// A PNG written with libpng directly, independent of the tool's writer; samples row after row.
bool WritePngFile(const std::string& path, int width, int height, int bitDepth, int colorType, int interlace,
                  const std::vector<int>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  std::vector<png_byte> bytes;
  for (int s : samples) {
    // PNG stores 16-bit samples high byte first, and libpng takes them in that order unless told
    // to swap.
    if (bitDepth == 16) {
      bytes.push_back(static_cast<png_byte>(s >> 8));
    }
    bytes.push_back(static_cast<png_byte>(s & 0xFF));
  }
  std::vector<png_bytep> rows;
  // Holds when the samples fill whole rows: 13 x 9 RGB pixels in 8 bits are 351 bytes, 39 to a
  // row.
  const size_t rowBytes = bytes.size() / static_cast<size_t>(height);
  for (int y = 0; y < height; ++y) {
    // These pointers reach into the sample buffer, so it must not grow from here on.
    rows.push_back(bytes.data() + rowBytes * static_cast<size_t>(y));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // libpng reports an error by jumping back here with a nonzero result, which skips the block and
  // leaves the function returning false after the usual cleanup. The flag is set after the last
  // libpng call in the block, so no jump can find it changed.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
                 interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Given the whole picture, libpng makes the interlace passes itself, so the rows are passed
    // once in plain order for Adam7 too.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return ok;
}

bool WritePngRow(const std::string& path, int width, int bitDepth, int colorType, const std::vector<int>& samples) {
  return WritePngFile(path, width, 1, bitDepth, colorType, PNG_INTERLACE_NONE, samples);
}
#endif

// Every layout a file may hold becomes RGBA at the world's depth, rescaled with rounding:
// 8 -> 16 bits: v x 32768 / 255 (128 -> 16448.25 -> 16448); 16-bit PNG -> world: v x 32768 / 65535
// (32768 -> 16384.25 -> 16384); PAM maxval 1000 -> world: v x 32.768; 16-bit -> 8: v x 255 / 65535 (32896 -> 128).
TEST(ImageFiles, EveryInputLayoutBecomesRgbaAtTheWorldsDepth) {
  ScratchDir dir;
  struct Row {
    const char* name;
    std::function<bool(const std::string&)> write;
    int depth;  // 0: the file's own
    Pixel expected;
  };
  const Row rows[] = {
    {"gray.pam",
     [](const std::string& p) {
       // Gray is copied to the three colours, and a file without alpha reads as fully opaque.
       WriteBytes(p, PamBytes(1, 1, 1, 255, "GRAYSCALE", {200}));
       return true;
     },
     0,
     {200, 200, 200, 255}},
    {"gray-alpha.pam",
     [](const std::string& p) {
       WriteBytes(p, PamBytes(1, 1, 2, 255, "GRAYSCALE_ALPHA", {10, 20}));
       return true;
     },
     0,
     {10, 10, 10, 20}},
    {"rgb-maxval-1000.pam",
     [](const std::string& p) {
       // A MAXVAL above 255 makes the file's own depth 16 bits. The samples become 32768, 16384
       // and 1 x 32.768, rounded to 33; the missing alpha becomes the world's top, 32768.
       WriteBytes(p, PamBytes(1, 1, 3, 1000, "RGB", {1000, 500, 1}));
       return true;
     },
     0,
     {32768, 16384, 33, 32768}},
    {"rgba-8-as-16.pam",
     [](const std::string& p) {
       WriteBytes(p, PamBytes(1, 1, 4, 255, "RGB_ALPHA", {255, 128, 0, 255}));
       return true;
     },
     16,
     {32768, 16448, 0, 32768}},
    // The header ends at the first line whose keyword is ENDHDR, leading white space and all; the samples follow.
    {"endhdr-after-a-return.pam",
     [](const std::string& p) {
       // The literal is split because E is a hex digit and would be read as part of the \x07
       // escape. The byte 7 is the one sample; the second ENDHDR lies after it and must not be
       // taken for the header's end.
       WriteBytes(p, "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n\rENDHDR\n\x07" "ENDHDR\n");
       return true;
     },
     0,
     {7, 7, 7, 255}},
#if defined(SKARVEL_HAVE_PNG)
    {"gray-8.png",
     [](const std::string& p) { return WritePngRow(p, 1, 8, PNG_COLOR_TYPE_GRAY, {77}); },
     0,
     {77, 77, 77, 255}},
    {"gray-alpha-16.png",
     [](const std::string& p) {
       return WritePngRow(p, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {65535, 32768});
     },
     0,
     {32768, 32768, 32768, 16384}},
    {"rgb-8.png",
     [](const std::string& p) {
       return WritePngRow(p, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3});
     },
     0,
     {1, 2, 3, 255}},
    {"rgba-16-as-8.png",
     [](const std::string& p) {
       // 65535 / 255 is exactly 257, so 257 becomes 1 and 32896 = 128 x 257 becomes 128.
       return WritePngRow(p, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {65535, 257, 0, 32896});
     },
     8,
     {255, 1, 0, 128}},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.write(dir / row.name));
    const World world = ReadWorld(dir / row.name, row.depth);
    ASSERT_EQ(world.width(), 1);
    EXPECT_EQ(At(world, 0, 0), row.expected);
  }
}

#if defined(SKARVEL_HAVE_PNG)
// Interlaced files arrive in seven passes; every pixel must still land in its place. Red x, green y, blue x + y.
TEST(ImageFiles, InterlacedPngLandsEveryPixelInPlace) {
  ScratchDir dir;
  const int width = 13;
  const int height = 9;
  std::vector<int> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red / 10 gives the column and green / 20 the row, so a misplaced pixel is recognised. The
      // largest values, 120, 160 and 100, fit in 8 bits.
      samples.insert(samples.end(), {10 * x, 20 * y, 5 * (x + y)});
    }
  }
  // Adam7 works in tiles of 8 x 8, so 13 x 9 leaves cut tiles at the right and the bottom.
  ASSERT_TRUE(WritePngFile(dir / "adam7.png", width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, samples));
  const World world = ReadWorld(dir / "adam7.png");
  ASSERT_EQ(world.width(), width);
  ASSERT_EQ(world.height(), height);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      ASSERT_EQ(At(world, x, y), (Pixel{10 * x, 20 * y, 5 * (x + y), 255})) << "at (" << x << ", " << y << ")";
    }
  }
}
#endif

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  // Read as unsigned, since a negative char would spread its sign over the upper bits of the
  // checksum.
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) {
      // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
      // the polynomial is applied just when a one is shifted out.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

std::string BigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The length counts the data alone, while the checksum covers the type and the data but not the
  // length. An empty IEND therefore has length 0 and a checksum over its four letters.
  return BigEndian(static_cast<uint32_t>(data.size())) + body + BigEndian(Crc32(body));
}

// A file whose every chunk is well formed, 8-bit RGBA, claiming a size; its image data never comes.
std::string PngClaiming(uint32_t width, uint32_t height) {
  // The five IHDR bytes are 8 bits a sample, colour type 6 (RGBA), and zero for compression,
  // filter and interlace. Their length is passed because a string built from a plain literal would
  // end at the first zero byte.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         Chunk("IHDR", BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
         Chunk("IDAT", "") + Chunk("IEND", "");
}

// A valid file of the tool's own writing, to be damaged.
std::string ValidFile(const ScratchDir& dir, const std::string& name) {
  WriteImage(dir / name, Varied(false));
  return ReadBytes(dir / name);
}

TEST(ImageFiles, BadFilesAreRefusedNamingTheFile) {
  ScratchDir dir;
  std::string png;
  std::string corruptPng;
  // Without PNG both strings stay empty. The table below is still built, which is fine because
  // substr from 0 is valid on an empty string, and its PNG rows are then skipped.
  if (PngSupported()) {
    png = ValidFile(dir, "valid.png");
    corruptPng = png;
    corruptPng[png.size() / 2] = static_cast<char>(corruptPng[png.size() / 2] ^ 0x55);  // breaks the IDAT checksum
  }
  const std::string pam = ValidFile(dir, "valid.pam");
  struct Row {
    const char* name;
    std::string bytes;
    const char* reason;
    bool needsPng;
  };
  // A side of 40000 or an area of 20000 x 20000 is too large, but 16384 x 16384 is within the
  // limits, so those files must fail on their missing data. As RGBA they need 1073741824 bytes;
  // divided by 1032, about the most deflate can shrink data, that is 1040447 for the PNG.
  const Row rows[] = {
      {"empty.png", "", "empty", false},
      {"text.png", "hello, not an image\n", "neither a PNG nor a PAM", false},
      {"truncated.png", png.substr(0, png.size() / 2), "truncated or corrupt PNG", true},
      {"signature-only.png", png.substr(0, 8), "truncated or corrupt PNG", true},
      {"corrupt.png", corruptPng, "truncated or corrupt PNG", true},
      {"huge-side.png", PngClaiming(40000, 10), "too large", true},
      {"huge-area.png", PngClaiming(20000, 20000), "too large", true},
      {"zero-width.png", PngClaiming(0, 10), "corrupt PNG", true},
      {"truncated.pam", pam.substr(0, pam.size() - 5), "truncated PAM", false},
      {"header-only.pam", "P7\nWIDTH 2\nHEIGHT 2\n", "header ends before ENDHDR", false},
      {"huge-side.pam", PamBytes(40000, 1, 4, 255, "RGB_ALPHA", {}), "too large", false},
      {"huge-area.pam", PamBytes(20000, 20000, 4, 255, "RGB_ALPHA", {}), "too large", false},
      {"maxval-0.pam", PamBytes(1, 1, 1, 0, "GRAYSCALE", {0}), "MAXVAL 0", false},
      {"above-maxval.pam", PamBytes(1, 1, 1, 100, "GRAYSCALE", {101}), "above MAXVAL", false},
      {"depth-mismatch.pam", PamBytes(1, 1, 3, 255, "RGB_ALPHA", {1, 2, 3}), "does not match", false},
      {"cmyk.pam", PamBytes(1, 1, 4, 255, "CMYK", {1, 2, 3, 4}), "unsupported PAM tuple type", false},
      {"no-width.pam", "P7\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n", "all needed", false},
      {"control-byte-in-a-line.pam", "P7\n\x03IDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01",
       "corrupt PAM (unknown header line '\\x03IDTH')", false},
      {"escape-in-the-tuple-type.pam", PamBytes(1, 1, 1, 255, "GRAY\x1b[2J\xff", {0}),
       "unsupported PAM tuple type 'GRAY\\x1B[2J\\xFF'", false},
      // A header that claims more than the file holds is refused before its world is allocated.
      {"claims-16384-squared.pam", PamBytes(16384, 16384, 4, 255, "RGB_ALPHA", {1, 2, 3}),
       "truncated PAM (16384x16384 samples need 1073741824 bytes, the file holds 3 after the header)", false},
      {"claims-16384-squared.png", PngClaiming(16384, 16384),
       "truncated or corrupt PNG (a 16384x16384 image needs at least 1040447 bytes of data", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needsPng && !PngSupported()) {
      continue;
    }
    WriteBytes(dir / row.name, row.bytes);
    try {
      ReadWorld(dir / row.name);
      // Reached when nothing was thrown. It records the failure and lets the remaining rows run;
      // an exception of another type is not caught here and fails the test.
      ADD_FAILURE() << "read without complaint";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(dir / row.name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
    }
  }
  try {
    ReadWorld(dir / "missing.pam");
    ADD_FAILURE() << "a missing file was read";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.pam: cannot open"), std::string::npos) << e.what();
  }
}

TEST(ImageFiles, WritingLeavesOnlyTheFinishedFile) {
  ScratchDir dir;
  WriteImage(dir / "out.pam", Varied(false));
  // The depth differs from the first write, so the deep() check below tells which of the two files
  // is there.
  WriteImage(dir / "out.pam", Varied(true));  // replaces the first
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.pam"});
  EXPECT_TRUE(ReadWorld(dir / "out.pam").deep());
  EXPECT_THROW(WriteImage(dir / "no-such-folder/out.pam", Varied(false)), ToolError);
  EXPECT_THROW(WriteImage(dir / "out.jpg", Varied(false)), ToolError);
  // Neither failed write may leave a partial file or remove the one already there.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.pam"});
}

}  // namespace
