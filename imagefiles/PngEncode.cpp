// PNG files of large worlds written without libpng. Through zlib the rows are filtered as libpng filters them: the
// same row filter chosen by the same rule (the least sum of bytes taken as signed, the first of equals, from None,
// Sub, Up, Average, Paeth), all five tried 16 or 32 bytes at a time where libpng goes a byte at a time, and
// streamed byte for byte as libpng would, in the same 8192-byte IDAT chunks. At the levels where libdeflate makes
// files no larger than zlib's in less time it compresses the whole filtered image at once (a large one in pieces
// on several threads, joined), the rows filtered by libpng's rule or all by Up, whichever a trial on part of the
// picture finds the smaller.
#include "PngEncode.h"

#if defined(SKARVEL_HAVE_PNG)

#include <zlib.h>

#if defined(SKARVEL_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DeflateJoin.h"
#include "Escaped.h"
#include "HostCallbacks.h"
#include "PngRowsV3.h"
#include "ToolError.h"
#include "WorkerPool.h"

namespace skarveltool {

namespace {

// libpng's IDAT buffer, one chunk each time it fills; and its strategy when rows are filtered.
constexpr size_t kChunkBytes = 8192;
constexpr int kFilteredStrategy = Z_FILTERED;
// Below this much image data libpng narrows zlib's window and rewrites the stream's header to match.
constexpr uint64_t kSmallImageBytes = 16384;

enum Filter : unsigned char { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

inline unsigned Cost(unsigned char v) { return v < 128 ? v : 256u - v; }

inline unsigned char PaethOf(int a, int b, int c) {
  const int p = b - c;
  const int q = a - c;
  const int pa = p < 0 ? -p : p;
  const int pb = q < 0 ? -q : q;
  const int pc = p + q < 0 ? -(p + q) : p + q;
  return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

#if defined(__SSE2__)
inline __m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Sums of min(v, 256 - v) per byte, in two 64-bit lanes.
inline __m128i CostSum(__m128i v) {
  const __m128i negated = _mm_sub_epi8(_mm_setzero_si128(), v);
  return _mm_sad_epu8(_mm_min_epu8(v, negated), _mm_setzero_si128());
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictor of 8 bytes held in 16-bit lanes.
inline __m128i Paeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i p = _mm_sub_epi16(b, c);
  const __m128i q = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(p);
  const __m128i pb = Abs16(q);
  const __m128i pc = Abs16(_mm_add_epi16(p, q));
  // pa <= pb and pa <= pc: a; else pb <= pc: b; else c.
  const __m128i takeA =
      _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
  const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
  const __m128i bc = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
  return _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bc));
}
#endif

// The four filtered versions of a row and their sums. raw and prior hold bpp zero bytes before the row, so
// the first pixel's missing neighbours are zeros, as they are to libpng.
struct RowFilters {
  std::vector<unsigned char> out[5];  // [filter][0] is the filter's type byte, the row from [1]
  uint64_t sums[5] = {};

  explicit RowFilters(size_t rowBytes) {
    for (int f = 0; f < 5; ++f) {
      out[f].assign(rowBytes + 1, static_cast<unsigned char>(f));
    }
  }

  void Run(const unsigned char* raw, const unsigned char* prior, size_t n, size_t bpp, bool v3) {
    unsigned char* sub = out[kSub].data() + 1;
    unsigned char* up = out[kUp].data() + 1;
    unsigned char* average = out[kAverage].data() + 1;
    unsigned char* paeth = out[kPaeth].data() + 1;
    // The pixel to the left, in the bpp zeros for the first.
    const unsigned char* rawLeft = raw - bpp;
    const unsigned char* priorLeft = prior - bpp;
    for (uint64_t& s : sums) {
      s = 0;
    }
    size_t i = 0;
#if defined(SKARVEL_SIMD_VERSIONS)
    if (v3) {
      i = FilterRowV3(raw, prior, n, bpp, sub, up, average, paeth, sums);
    }
#else
    (void)v3;
#endif
#if defined(__SSE2__)
    __m128i sNone = _mm_setzero_si128(), sSub = sNone, sUp = sNone, sAverage = sNone, sPaeth = sNone;
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= n; i += 16) {
      const __m128i x = Load(raw + i);
      const __m128i a = Load(rawLeft + i);
      const __m128i b = Load(prior + i);
      const __m128i c = Load(priorLeft + i);
      const __m128i dSub = _mm_sub_epi8(x, a);
      const __m128i dUp = _mm_sub_epi8(x, b);
      // floor((a + b) / 2): the rounded-up average less the odd bit
      const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
      const __m128i dAverage = _mm_sub_epi8(x, mean);
      const __m128i zero = _mm_setzero_si128();
      const __m128i lo = Paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
      const __m128i hi = Paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
      const __m128i dPaeth = _mm_sub_epi8(x, _mm_packus_epi16(lo, hi));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sub + i), dSub);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(up + i), dUp);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(average + i), dAverage);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(paeth + i), dPaeth);
      sNone = _mm_add_epi64(sNone, CostSum(x));
      sSub = _mm_add_epi64(sSub, CostSum(dSub));
      sUp = _mm_add_epi64(sUp, CostSum(dUp));
      sAverage = _mm_add_epi64(sAverage, CostSum(dAverage));
      sPaeth = _mm_add_epi64(sPaeth, CostSum(dPaeth));
    }
    const auto total = [](__m128i v) {
      uint64_t lanes[2];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v);
      return lanes[0] + lanes[1];
    };
    sums[kNone] += total(sNone);
    sums[kSub] += total(sSub);
    sums[kUp] += total(sUp);
    sums[kAverage] += total(sAverage);
    sums[kPaeth] += total(sPaeth);
#endif
    for (; i < n; ++i) {
      const int x = raw[i], a = rawLeft[i], b = prior[i], c = priorLeft[i];
      sub[i] = static_cast<unsigned char>(x - a);
      up[i] = static_cast<unsigned char>(x - b);
      average[i] = static_cast<unsigned char>(x - ((a + b) >> 1));
      paeth[i] = static_cast<unsigned char>(x - PaethOf(a, b, c));
      sums[kNone] += Cost(static_cast<unsigned char>(x));
      sums[kSub] += Cost(sub[i]);
      sums[kUp] += Cost(up[i]);
      sums[kAverage] += Cost(average[i]);
      sums[kPaeth] += Cost(paeth[i]);
    }
  }

  // The first of the least sums among the allowed filters, None first.
  const std::vector<unsigned char>& Best(unsigned allowed) const {
    int best = kNone;
    for (int f = kSub; f <= kPaeth; ++f) {
      if ((allowed & (1u << f)) != 0 && sums[f] < sums[best]) {
        best = f;
      }
    }
    if (best == kNone) {
      return none;
    }
    return out[best];
  }

  std::vector<unsigned char> none;  // the raw row behind its type byte
};

class ChunkWriter {
 public:
  ChunkWriter(std::FILE* file, const std::string& path) : file_(file), path_(path) {}

  void Write(const char type[4], const unsigned char* data, size_t size) {
    unsigned char head[8];
    Put32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    if (size > 0) {
      crc = crc32(crc, data, static_cast<uInt>(size));
    }
    unsigned char tail[4];
    Put32(tail, static_cast<uint32_t>(crc));
    Raw(head, sizeof head);
    Raw(data, size);
    Raw(tail, sizeof tail);
  }

  void Raw(const unsigned char* data, size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
      throw FailedError(Escaped(path_) + ": cannot write the PNG (cannot write (disk full?))");
    }
  }

  static void Put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
  }

 private:
  std::FILE* file_;
  const std::string& path_;
};

struct Deflater {
  z_stream stream{};
  bool open = false;
  ~Deflater() {
    if (open) {
      deflateEnd(&stream);
    }
  }
};

// A row as the file holds it, FileRow's bytes with WorldToPng16's samples: several pixels at a time, where
// FileRow's byte stores and 32-bit products keep the compiler to one sample at a time.
void PngRow(const effecthost::World& world, A_long y, unsigned char* p, bool v3) {
  const size_t width = static_cast<size_t>(world.width());
  size_t x = 0;
#if !defined(SKARVEL_SIMD_VERSIONS)
  (void)v3;
#endif
  if (world.deep()) {
    const PF_Pixel16* in = world.Row16(y);
#if defined(SKARVEL_SIMD_VERSIONS)
    if (v3) {
      x = PngRow16V3(in, width, p);
    }
#endif
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi16(static_cast<short>(32768));
    const __m128i belowHalf = _mm_set1_epi16(16383);
    for (; x + 2 <= width; x += 2) {
      __m128i v = Load(reinterpret_cast<const unsigned char*>(in + x));  // alpha, red, green, blue, twice
      v = _mm_sub_epi16(v, _mm_subs_epu16(v, top));                      // at most 32768
      // v * 65535 / 32768 rounded is 2v, less one above half way (2 x 32768 wraps to 0, less one 65535)
      v = _mm_sub_epi16(_mm_add_epi16(v, v), _mm_srli_epi16(_mm_add_epi16(v, belowHalf), 15));
      // red, green, blue, alpha
      v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 3, 2, 1)), _MM_SHUFFLE(0, 3, 2, 1));
      v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // big-endian
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * x), v);
    }
#endif
    for (; x < width; ++x) {
      const A_u_short samples[4] = {in[x].red, in[x].green, in[x].blue, in[x].alpha};
      for (int c = 0; c < 4; ++c) {
        const uint16_t v = WorldToPng16(samples[c]);
        p[8 * x + 2 * c] = static_cast<unsigned char>(v >> 8);
        p[8 * x + 2 * c + 1] = static_cast<unsigned char>(v & 0xFF);
      }
    }
    return;
  }
  const PF_Pixel8* in = world.Row8(y);
#if defined(SKARVEL_SIMD_VERSIONS)
  if (v3) {
    x = PngRow8V3(in, width, p);
  }
#endif
#if defined(__SSE2__)
  for (; x + 4 <= width; x += 4) {
    const __m128i v = Load(reinterpret_cast<const unsigned char*>(in + x));  // alpha, red, green, blue
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * x), _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24)));
  }
#endif
  for (; x < width; ++x) {
    p[4 * x] = in[x].red;
    p[4 * x + 1] = in[x].green;
    p[4 * x + 2] = in[x].blue;
    p[4 * x + 3] = in[x].alpha;
  }
}

// How the rows are filtered: by libpng's rule; each by Up, which on 16-bit pictures of gradients makes streams of
// rows alike where the least sum, ruled by the noisy low bytes, picks Paeth and hides the likeness; or not at all,
// for stored blocks, whose size no filter changes.
enum class RowRule { kLeastSum, kUp, kNone };

// The rows of a world one at a time, each filtered against the row given before it (zeros before the first), in
// the file's samples behind bpp zeros, so the first pixel's missing neighbours are zeros, as they are to libpng.
class RowFilter {
 public:
  explicit RowFilter(const effecthost::World& world)
      : world_(world),
        bpp_(world.deep() ? 8 : 4),
        rowBytes_(static_cast<size_t>(world.width()) * bpp_),
        rows_{std::vector<unsigned char>(bpp_ + rowBytes_, 0), std::vector<unsigned char>(bpp_ + rowBytes_, 0)},
        filters_(rowBytes_),
        v3_(effecthost::ChosenSimdLevel() == SimdLevel::kV3) {
    // As libpng: one row has no row above to predict from, one column no pixel to its left.
    if (world.height() == 1) {
      allowed_ &= ~((1u << kUp) | (1u << kAverage) | (1u << kPaeth));
    }
    if (world.width() == 1) {
      allowed_ &= ~((1u << kSub) | (1u << kAverage) | (1u << kPaeth));
    }
    filters_.none.assign(rowBytes_ + 1, kNone);
  }

  // A filtered row's bytes with its type byte.
  size_t size() const { return rowBytes_ + 1; }

  // Row y becomes the row above the next one asked for; y < 0 stands for zeros, as above a picture's first row.
  void Above(A_long y) {
    unsigned char* row = rows_[above_].data() + bpp_;
    if (y < 0) {
      std::memset(row, 0, rowBytes_);
    } else {
      PngRow(world_, y, row, v3_);
    }
  }

  // Row y filtered by rule against the row above, which it then becomes: its type byte and bytes, valid until the
  // next call.
  const unsigned char* Next(A_long y, RowRule rule) {
    if (rule == RowRule::kUp) {
      Into(y, rule, filters_.out[kUp].data());
      return filters_.out[kUp].data();
    }
    std::vector<unsigned char>& raw = rows_[1 - above_];
    const std::vector<unsigned char>& prior = rows_[above_];
    above_ = 1 - above_;
    PngRow(world_, y, raw.data() + bpp_, v3_);
    if (rule == RowRule::kNone) {
      std::memcpy(filters_.none.data() + 1, raw.data() + bpp_, rowBytes_);
      return filters_.none.data();
    }
    filters_.Run(raw.data() + bpp_, prior.data() + bpp_, rowBytes_, bpp_, v3_);
    const std::vector<unsigned char>& best = filters_.Best(allowed_);
    if (&best == &filters_.none) {
      std::memcpy(filters_.none.data() + 1, raw.data() + bpp_, rowBytes_);
    }
    return best.data();
  }

  // Next's row written to to, size() bytes; Up's is filtered straight into it.
  void Into(A_long y, RowRule rule, unsigned char* to) {
    if (rule != RowRule::kUp) {
      std::memcpy(to, Next(y, rule), size());
      return;
    }
    unsigned char* raw = rows_[1 - above_].data() + bpp_;
    const unsigned char* prior = rows_[above_].data() + bpp_;
    above_ = 1 - above_;
    PngRow(world_, y, raw, v3_);
    to[0] = kUp;
    size_t i = 0;
#if defined(SKARVEL_SIMD_VERSIONS)
    if (v3_) {
      i = SubtractRowV3(raw, prior, rowBytes_, to + 1);
    }
#endif
    for (; i < rowBytes_; ++i) {
      to[1 + i] = static_cast<unsigned char>(raw[i] - prior[i]);
    }
  }

 private:
  const effecthost::World& world_;
  const size_t bpp_;
  const size_t rowBytes_;
  std::vector<unsigned char> rows_[2];
  int above_ = 0;  // which of rows_ holds the row above
  unsigned allowed_ = 0x1F;
  RowFilters filters_;
  const bool v3_;  // the rows worked at x86-64-v3
};

void DeflateThroughZlib(const effecthost::World& world, const std::string& path, int level, ChunkWriter& chunks) {
  Deflater z;
  if (deflateInit2(&z.stream, level, Z_DEFLATED, 15, 8, kFilteredStrategy) != Z_OK) {
    throw FailedError(Escaped(path) + ": out of memory writing the PNG");
  }
  z.open = true;
  std::vector<unsigned char> buffer(kChunkBytes);
  z.stream.next_out = buffer.data();
  z.stream.avail_out = static_cast<uInt>(buffer.size());
  const auto compress = [&](const unsigned char* data, size_t size, int flush) {
    z.stream.next_in = const_cast<unsigned char*>(data);
    z.stream.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int ret = deflate(&z.stream, flush);
      if (ret == Z_STREAM_ERROR) {
        throw FailedError(Escaped(path) + ": cannot write the PNG (zlib failed)");
      }
      if (z.stream.avail_out == 0) {
        chunks.Write("IDAT", buffer.data(), buffer.size());
        z.stream.next_out = buffer.data();
        z.stream.avail_out = static_cast<uInt>(buffer.size());
        continue;
      }
      if (flush == Z_NO_FLUSH ? z.stream.avail_in == 0 : ret == Z_STREAM_END) {
        return;
      }
    }
  };
  RowFilter filter(world);
  for (A_long y = 0; y < world.height(); ++y) {
    compress(filter.Next(y, RowRule::kLeastSum), filter.size(), Z_NO_FLUSH);
  }
  compress(nullptr, 0, Z_FINISH);
  const size_t rest = buffer.size() - z.stream.avail_out;
  if (rest > 0) {
    chunks.Write("IDAT", buffer.data(), rest);
  }
}

// A type byte and the row's samples, every row.
uint64_t FilteredBytes(A_long width, A_long height, bool deep) {
  return (static_cast<uint64_t>(std::max<A_long>(width, 0)) * (deep ? 8 : 4) + 1) *
         static_cast<uint64_t>(std::max<A_long>(height, 0));
}

// The zlib level asked for, or zlib's default.
int ZlibLevel(const WriteSettings& settings) { return settings.pngCompression >= 0 ? settings.pngCompression : 6; }

#if defined(SKARVEL_HAVE_LIBDEFLATE)
// For each zlib level, the libdeflate level for 8-bit and for 16-bit worlds whose files, the rows filtered by the
// rule tried below, were no larger than zlib's on every frame of the bench's 4K sequences (slider 0 to 200) and on
// every picture tried from 4 MiB up, and came sooner. -1 where zlib stays: where those levels took as long (1-2;
// 3, 7 and 8 in 8 bits) or none kept to zlib's size (9; 8 in 16 bits). Level 3 or the level below is taken for a
// picture of Up where a sample says it is safe (below); at the default the 24 16-bit frames come out at 0.83-0.91
// of zlib's size but the plain ramp's, which zlib writes (level 5 for all would make the frame at slider 8 3%
// larger than zlib's). Level 0 stores, its rows unfiltered.
constexpr int kLibdeflateLevel[2][10] = {{0, -1, -1, -1, 5, 5, 7, -1, -1, -1}, {0, -1, -1, 4, 4, 5, 6, 6, -1, -1}};

// Below this much filtered image zlib writes the file: libdeflate's were larger than zlib's on some small pictures
// at every level that saved time (up to 1.8 MB, a 640 x 360 16-bit grid), which take milliseconds either way.
constexpr uint64_t kLibdeflateBytes = 4u << 20;

int LibdeflateLevel(bool deep, int level) { return kLibdeflateLevel[deep ? 1 : 0][level]; }

// The libdeflate level a world of this size is written at, or -1 where zlib writes it.
int LibdeflateLevelFor(A_long width, A_long height, bool deep, const WriteSettings& settings) {
  return !settings.pngThroughZlib && FilteredBytes(width, height, deep) >= kLibdeflateBytes
             ? LibdeflateLevel(deep, ZlibLevel(settings))
             : -1;
}

struct Compressor {
  libdeflate_compressor* c = nullptr;
  ~Compressor() { libdeflate_free_compressor(c); }
};

// zlib's stream of the data into out, if it fits in capacity bytes; 0 when it does not.
size_t ZlibStreamInto(const unsigned char* data, size_t size, int level, unsigned char* out, size_t capacity) {
  Deflater z;
  if (deflateInit2(&z.stream, level, Z_DEFLATED, 15, 8, kFilteredStrategy) != Z_OK) {
    return 0;
  }
  z.open = true;
  z.stream.next_out = out;
  z.stream.avail_out = static_cast<uInt>(std::min<size_t>(capacity, 1u << 30));
  for (size_t at = 0; at < size;) {
    // zlib counts its input in 32 bits.
    const size_t part = std::min<size_t>(size - at, 1u << 30);
    z.stream.next_in = const_cast<unsigned char*>(data + at);
    z.stream.avail_in = static_cast<uInt>(part);
    at += part;
    const int ret = deflate(&z.stream, at < size ? Z_NO_FLUSH : Z_FINISH);
    if (ret == Z_STREAM_END) {
      return z.stream.total_out;
    }
    if (ret != Z_OK || z.stream.avail_out == 0) {
      return 0;
    }
  }
  return 0;
}

// libdeflate ends a block every 300,000 bytes or so of input, each with Huffman tables of its own: on a picture
// that deflates hundreds of times over those tables grow to a few percent of the stream, where zlib's blocks,
// bounded by symbols, are far fewer (on a 4K frame of the plain ramp, 74,417 bytes against zlib's 71,624). Such a
// stream is made by zlib too, and the smaller kept.
constexpr size_t kSmallStreamRatio = 256;

struct Choice {
  RowRule rule = RowRule::kLeastSum;
  int level = 0;  // libdeflate's: the table's, or a quicker one
  // The least sum's sample deflates hundreds of times over: zlib writes the file as libpng would, without
  // libdeflate's stream made first only to be found the larger.
  bool throughZlib = false;
};

// The levels below the table's that a picture of Up may be taken at, quickest first: 3 took 0.75-0.8 of level 5's
// time on the bench's 16-bit frames, with streams 5-10% larger.
constexpr int kQuickestLevel = 3;

// Up where its stream is clearly the smaller, tried at the table's level on bands of rows spread down the picture
// (on all of it when it is small): 1 MB in all, each band long enough to hold the likeness of rows that deflate
// finds a row back. A sample is not the picture: on 4K frames the two came within 5% of each other on every 8-bit
// one, whose samples went either way, while Up's were 15-30% smaller on every 16-bit gradient. For Up the level
// below is taken where its stream of the sample is smaller by 1/8 or more than zlib's of the same rows filtered as
// libpng does: the samples' ratio came within 3% of the frames' on the 16-bit frames at the default (1.00 against
// 1.03 on the one the table's level is there for), but 8% below it on an 8-bit 1920 x 1080 ramp. Level 3 is tried
// first, by the same rule, then the level below the table's. On 16-bit pictures level 3 of Up is tried first of
// all: 1/8 below zlib's stream of libpng's rows, it is taken as clearly the smaller too, settling both questions
// without the table's level (on 16 of the bench's 24 16-bit frames). Pictures of the least sum, the 8-bit frames
// among them, keep the table's level and are spared zlib's sample. The samples and their streams are laid in
// scratch, the frame's stream's own storage, whose first pages the stream writes again, rather than in 3 MB more
// for each encoder at once.
Choice Choose(const effecthost::World& world, libdeflate_compressor* compressor, int level, int zlibLevel,
              RowFilter& filter, unsigned char* scratch, size_t scratchBytes) {
  const A_long height = world.height();
  constexpr A_long kBands = 8;
  constexpr size_t kBandBytes = 128 * 1024;
  const A_long bandRows = static_cast<A_long>(
      std::min<size_t>((kBandBytes + filter.size() - 1) / filter.size(), static_cast<size_t>(height)));
  std::vector<A_long> starts;
  A_long rows = height;
  if (2 * kBands * bandRows < height) {
    rows = bandRows;
    for (A_long band = 0; band < kBands; ++band) {
      starts.push_back((2 * band + 1) * height / (2 * kBands) - bandRows / 2);
    }
  } else {
    starts.push_back(0);
  }
  const size_t sampleBytes = filter.size() * static_cast<size_t>(rows) * starts.size();
  const size_t outBytes = libdeflate_zlib_compress_bound(compressor, sampleBytes);
  // Only where so few rows make 4 MiB that the sample is the whole picture does it not fit.
  std::vector<unsigned char> own;
  if (2 * sampleBytes + outBytes > scratchBytes) {
    own.resize(2 * sampleBytes + outBytes);
    scratch = own.data();
  }
  unsigned char* upSample = scratch;
  unsigned char* leastSumSample = scratch + sampleBytes;
  unsigned char* out = scratch + 2 * sampleBytes;
  const auto filterSample = [&](RowRule rule, unsigned char* sample) {
    size_t at = 0;
    for (const A_long start : starts) {
      filter.Above(start - 1);
      for (A_long y = start; y < start + rows; ++y) {
        filter.Into(y, rule, sample + at);
        at += filter.size();
      }
    }
    filter.Above(-1);
  };
  const auto upAt = [&](int quicker) -> size_t {
    Compressor fast;
    fast.c = libdeflate_alloc_compressor(quicker);
    return fast.c != nullptr ? libdeflate_zlib_compress(fast.c, upSample, sampleBytes, out, outBytes) : 0;
  };
  Choice choice;
  choice.level = level;
  // Up cannot apply to one row.
  if (height == 1) {
    return choice;
  }
  filterSample(RowRule::kLeastSum, leastSumSample);
  filterSample(RowRule::kUp, upSample);
  size_t zlib = 0;
  const auto zlibOnce = [&] {
    if (zlib == 0) {
      zlib = ZlibStreamInto(leastSumSample, sampleBytes, zlibLevel, out, outBytes);
    }
    return zlib;
  };
  std::vector<int> tries;
  if (kQuickestLevel < level - 1) {
    tries.push_back(kQuickestLevel);
  }
  tries.push_back(level - 1);
  size_t quickest = 0;
  if (world.deep() && tries.front() == kQuickestLevel) {
    quickest = upAt(kQuickestLevel);
    if (quickest != 0 && zlibOnce() != 0 && quickest < zlib - zlib / 8) {
      choice.rule = RowRule::kUp;
      choice.level = kQuickestLevel;
      return choice;
    }
  }
  const size_t leastSum = libdeflate_zlib_compress(compressor, leastSumSample, sampleBytes, out, outBytes);
  const size_t up = libdeflate_zlib_compress(compressor, upSample, sampleBytes, out, outBytes);
  // Up where its stream is clearly the smaller.
  if (up == 0 || up >= leastSum - leastSum / 16) {
    choice.throughZlib = leastSum != 0 && leastSum < sampleBytes / kSmallStreamRatio;
    return choice;
  }
  choice.rule = RowRule::kUp;
  if (level <= 1 || zlibOnce() == 0) {
    return choice;
  }
  for (const int quicker : tries) {
    const size_t size = quicker == kQuickestLevel && quickest != 0 ? quickest : upAt(quicker);
    if (size != 0 && size < zlib - zlib / 8) {
      choice.level = quicker;
      break;
    }
  }
  return choice;
}

// Filtered images of twice this or more are compressed in pieces of rows of at least this much, each a stream of
// its own on whichever of the pool's threads are free, then joined into one: a 4K 16-bit frame in 7 pieces, so
// that the last frame of a sequence no longer compresses alone on one thread while the others idle. The pieces
// depend on the image alone, so the file is the same on any number of threads; each piece's first 32 KiB cannot
// refer back into the piece before it (on the bench's 4K frames the files came within 0.1% of one stream's).
constexpr size_t kPieceBytes = 8u << 20;

// Whether libdeflate, at its level, compresses this much filtered image in pieces.
bool InPieces(uint64_t filteredBytes, int level) { return level > 0 && filteredBytes >= 2 * kPieceBytes; }

struct Piece {
  size_t begin = 0;  // in the filtered image
  size_t bytes = 0;
  size_t at = 0;  // its stream in the output
  size_t streamBytes = 0;
  DeflateEnd end;
  uint32_t adler = 1;
};

// The pieces of a filtered image, each with room for its stream in the output; returns the output's bytes.
size_t LayPieces(size_t rowBytes, A_long rows, std::vector<Piece>* pieces) {
  const size_t count = std::max<size_t>(1, rowBytes * static_cast<size_t>(rows) / kPieceBytes);
  pieces->assign(count, Piece{});
  size_t at = 2;  // after the zlib header
  for (size_t i = 0; i < count; ++i) {
    const size_t top = i * static_cast<size_t>(rows) / count;
    const size_t bottom = (i + 1) * static_cast<size_t>(rows) / count;
    Piece& piece = (*pieces)[i];
    piece.begin = top * rowBytes;
    piece.bytes = (bottom - top) * rowBytes;
    piece.at = at;
    // A few bytes over the bound: the join writes up to five more than a stream's own.
    at += libdeflate_deflate_compress_bound(nullptr, piece.bytes) + 8;
  }
  return at + 4;  // and the Adler-32
}

// The zlib stream of the filtered image, compressed by the pieces LayPieces laid out for total bytes of output,
// into out; 0 when a piece failed.
size_t CompressInPieces(const unsigned char* filtered, std::vector<Piece>& pieces, size_t total, int level,
                        effecthost::WorkerPool* pool, unsigned char* out) {
  const size_t count = pieces.size();
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto job = [&] {
    Compressor compressor;
    for (size_t i = next++; i < count; i = next++) {
      Piece& piece = pieces[i];
      if (compressor.c == nullptr) {
        compressor.c = libdeflate_alloc_compressor(level);
      }
      const size_t room = (i + 1 < count ? pieces[i + 1].at : total - 4) - piece.at - 8;
      piece.streamBytes = compressor.c != nullptr ? libdeflate_deflate_compress(compressor.c, filtered + piece.begin,
                                                                                piece.bytes, out + piece.at, room)
                                                  : 0;
      piece.adler = libdeflate_adler32(1, filtered + piece.begin, piece.bytes);
      if (piece.streamBytes == 0 ||
          (i + 1 < count && !FindDeflateEnd(out + piece.at, piece.streamBytes, &piece.end))) {
        failed = true;
      }
    }
  };
  if (pool != nullptr) {
    pool->Run(static_cast<int>(count), job);
  } else {
    job();
  }
  if (failed || next.load() < count) {
    return 0;
  }
  // As libdeflate heads its zlib streams: a 32 KiB window and the level's hint.
  const unsigned hint = level < 2 ? 0 : level < 6 ? 1 : level < 8 ? 2 : 3;
  unsigned header = 0x7800u | hint << 6;
  header |= 31 - header % 31;
  out[0] = static_cast<unsigned char>(header >> 8);
  out[1] = static_cast<unsigned char>(header & 0xFF);
  size_t size = 2;
  uLong adler = pieces[0].adler;
  for (size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    if (i + 1 < count) {
      WriteOpenStream(out + piece.at, piece.end, out + size);
      size += OpenStreamBytes(piece.end);
    } else {
      std::memmove(out + size, out + piece.at, piece.streamBytes);
      size += piece.streamBytes;
    }
    if (i > 0) {
      adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.bytes));
    }
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    out[size++] = static_cast<unsigned char>(adler >> shift);
  }
  return size;
}

// The whole filtered image at once into memory, then out in IDAT chunks. over, when given, is storage the filtered
// image may be laid in: the world's own, whose rows each hold a filtered row and its type byte in the space of its
// pixels and padding, and are read before being overwritten.
void DeflateThroughLibdeflate(const effecthost::World& world, const std::string& path, int level, int zlibLevel,
                              unsigned char* over, effecthost::WorkerPool* pool, ChunkWriter& chunks) {
  RowFilter filter(world);
  const size_t filteredBytes = filter.size() * static_cast<size_t>(world.height());
  const bool inPieces = InPieces(filteredBytes, level);
  Compressor compressor;
  compressor.c = libdeflate_alloc_compressor(level);
  std::unique_ptr<unsigned char[]> own;
  unsigned char* filtered = over;
  if (filtered == nullptr && compressor.c != nullptr) {
    own.reset(new (std::nothrow) unsigned char[filteredBytes]);
    filtered = own.get();
  }
  size_t bound = compressor.c != nullptr ? libdeflate_zlib_compress_bound(compressor.c, filteredBytes) : 0;
  std::vector<Piece> pieces;
  const size_t piecesBytes = inPieces ? LayPieces(filter.size(), world.height(), &pieces) : 0;
  bound = std::max(bound, piecesBytes);
  // Only the pages written are ever touched: a few percent of a frame of pictures that compress.
  std::unique_ptr<unsigned char[]> out(compressor.c != nullptr ? new (std::nothrow) unsigned char[bound] : nullptr);
  if (filtered == nullptr || out == nullptr) {
    throw FailedError(Escaped(path) + ": out of memory writing the PNG");
  }
  Choice choice;
  choice.rule = RowRule::kNone;
  choice.level = level;
  if (level > 0) {
    choice = Choose(world, compressor.c, level, zlibLevel, filter, out.get(), bound);
  }
  if (choice.throughZlib) {
    DeflateThroughZlib(world, path, zlibLevel, chunks);
    return;
  }
  for (A_long y = 0; y < world.height(); ++y) {
    filter.Into(y, choice.rule, filtered + filter.size() * static_cast<size_t>(y));
  }
  size_t size = 0;
  if (inPieces) {
    size = CompressInPieces(filtered, pieces, piecesBytes, choice.level, pool, out.get());
  }
  if (size == 0) {
    Compressor chosen;
    if (choice.level != level) {
      chosen.c = libdeflate_alloc_compressor(choice.level);
    }
    size = libdeflate_zlib_compress(chosen.c != nullptr ? chosen.c : compressor.c, filtered, filteredBytes, out.get(),
                                    bound);
  }
  if (size == 0) {
    throw FailedError(Escaped(path) + ": cannot write the PNG (libdeflate failed)");
  }
  std::unique_ptr<unsigned char[]> small;
  if (level > 0 && size < filteredBytes / kSmallStreamRatio) {
    small.reset(new (std::nothrow) unsigned char[size]);
    const size_t zlibSize = small ? ZlibStreamInto(filtered, filteredBytes, zlibLevel, small.get(), size) : 0;
    if (zlibSize != 0) {
      out = std::move(small);
      size = zlibSize;
    }
  }
  for (size_t from = 0; from < size; from += kChunkBytes) {
    chunks.Write("IDAT", out.get() + from, std::min(kChunkBytes, size - from));
  }
}
#endif

void Encode(std::FILE* file, const effecthost::World& world, const std::string& path, const WriteSettings& settings,
            unsigned char* over) {
  ChunkWriter chunks(file, path);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunks.Raw(kSignature, sizeof kSignature);
  unsigned char header[13];
  ChunkWriter::Put32(header, static_cast<uint32_t>(world.width()));
  ChunkWriter::Put32(header + 4, static_cast<uint32_t>(world.height()));
  header[8] = world.deep() ? 16 : 8;
  header[9] = 6;  // RGBA
  header[10] = 0;
  header[11] = 0;
  header[12] = 0;
  chunks.Write("IHDR", header, sizeof header);
  const int level = ZlibLevel(settings);
#if defined(SKARVEL_HAVE_LIBDEFLATE)
  const int libdeflateLevel = LibdeflateLevelFor(world.width(), world.height(), world.deep(), settings);
  if (libdeflateLevel >= 0) {
    DeflateThroughLibdeflate(world, path, libdeflateLevel, level, over, settings.pool, chunks);
    chunks.Write("IEND", nullptr, 0);
    return;
  }
#else
  (void)over;
#endif
  DeflateThroughZlib(world, path, level, chunks);
  chunks.Write("IEND", nullptr, 0);
}

}  // namespace

bool PngInPieces(A_long width, A_long height, bool deep, const WriteSettings& settings) {
#if defined(SKARVEL_HAVE_LIBDEFLATE)
  return InPieces(FilteredBytes(width, height, deep), LibdeflateLevelFor(width, height, deep, settings));
#else
  (void)width;
  (void)height;
  (void)deep;
  (void)settings;
  return false;
#endif
}

uint64_t PngStreamBytes(A_long width, A_long height, bool deep, const WriteSettings& settings) {
#if defined(SKARVEL_HAVE_LIBDEFLATE)
  const int level = LibdeflateLevelFor(width, height, deep, settings);
  if (level < 0) {
    return 0;
  }
  // As DeflateThroughLibdeflate sizes its output.
  const uint64_t filtered = FilteredBytes(width, height, deep);
  uint64_t bytes = libdeflate_zlib_compress_bound(nullptr, static_cast<size_t>(filtered));
  if (InPieces(filtered, level)) {
    std::vector<Piece> pieces;
    const size_t rowBytes = static_cast<size_t>(FilteredBytes(width, 1, deep));
    bytes = std::max<uint64_t>(bytes, LayPieces(rowBytes, height, &pieces));
  }
  return bytes;
#else
  (void)width;
  (void)height;
  (void)deep;
  (void)settings;
  return 0;
#endif
}

bool PngEncodesDirectly(const effecthost::World& world) {
  return FilteredBytes(world.width(), world.height(), world.deep()) > kSmallImageBytes;
}

void EncodePng(std::FILE* file, const effecthost::World& world, const std::string& path,
               const WriteSettings& settings) {
  Encode(file, world, path, settings, nullptr);
}

void EncodePngOver(std::FILE* file, effecthost::World& world, const std::string& path, const WriteSettings& settings) {
  // A filtered row is its pixels and a type byte: it fits in place where rows have padding.
  const bool fits = int64_t{world.world().rowbytes} > int64_t{world.width()} * world.pixelBytes();
  Encode(file, world, path, settings, fits ? reinterpret_cast<unsigned char*>(world.world().data) : nullptr);
}

}  // namespace skarveltool

#endif
