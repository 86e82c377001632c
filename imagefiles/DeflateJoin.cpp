#include "DeflateJoin.h"

#include <cstring>

namespace skarveltool {

namespace {

constexpr int kMaxCodeBits = 15;

// Bits as deflate packs them: from the low end of each byte. Reading past the end yields zeros and is caught by
// the position checked against the stream's size.
class BitReader {
 public:
  BitReader(const unsigned char* data, size_t bytes)
      : start_(data), next_(data), end_(data + bytes), bits_(uint64_t{bytes} * 8) {}

  [[gnu::always_inline]] uint32_t Peek(int n) {
    if (count_ <= 56) {
      Refill();
    }
    return static_cast<uint32_t>(buffer_ & ((uint64_t{1} << n) - 1));
  }
  [[gnu::always_inline]] void Drop(int n) {
    buffer_ >>= n;
    count_ -= n;
    position_ += static_cast<uint64_t>(n);
  }
  uint32_t Take(int n) {
    const uint32_t v = Peek(n);
    Drop(n);
    return v;
  }
  void ToByte() { Drop(static_cast<int>((8 - position_ % 8) % 8)); }
  // From a byte boundary, bytes on; false past the end.
  bool SkipBytes(uint32_t n) {
    position_ += uint64_t{n} * 8;
    if (position_ > bits_) {
      return false;
    }
    next_ = start_ + position_ / 8;
    buffer_ = 0;
    count_ = 0;
    return true;
  }
  uint64_t position() const { return position_; }
  bool overrun() const { return position_ > bits_; }

 private:
  // To 56 bits or more. Eight bytes at once where there are eight: the bits loaded above the count are the stream's
  // next ones, which the next load puts in the same places again.
  [[gnu::always_inline]] void Refill() {
    if (end_ - next_ >= 8) {
      uint64_t word;
      std::memcpy(&word, next_, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      word = __builtin_bswap64(word);
#endif
      buffer_ |= word << count_;
      const int bytes = (63 - count_) >> 3;
      next_ += bytes;
      count_ += bytes * 8;
      return;
    }
    while (count_ <= 56) {
      const uint64_t byte = next_ < end_ ? *next_++ : 0;
      buffer_ |= byte << count_;
      count_ += 8;
    }
  }

  const unsigned char* start_;
  const unsigned char* next_;
  const unsigned char* end_;
  uint64_t bits_;
  uint64_t buffer_ = 0;
  int count_ = 0;
  uint64_t position_ = 0;
};

// Extra bits after each length symbol from 257, and after each distance symbol.
constexpr unsigned char kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned char kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kMaxExtraBits = 13;

// The extra bits of every literal and length symbol: none for literals and the end of a block.
struct LiteralExtra {
  unsigned char bits[286] = {};
  constexpr LiteralExtra() {
    for (int s = 257; s < 286; ++s) {
      bits[s] = kLengthExtra[s - 257];
    }
  }
};
constexpr LiteralExtra kLiteralExtra;

// A canonical Huffman code as a table on its next bits read, up to kRootBits of them: each entry a symbol and the
// bits its code and the extra bits after it take, 0 where no code begins so. A walk of the stream needs no extra
// bits' values, so they are dropped with the code. Longer codes, rare symbols by their length, are found bit by
// bit: a table on all 15 bits, filled anew for every block, took longer to fill than the block took to walk.
class HuffmanTable {
 public:
  // extra, when given, holds the extra bits of each of its first extraCount symbols; the others have none.
  bool Build(const unsigned char* lengths, int symbols, const unsigned char* extra = nullptr, int extraCount = 0) {
    std::memset(count_, 0, sizeof count_);
    bits_ = 0;
    for (int s = 0; s < symbols; ++s) {
      ++count_[lengths[s]];
      bits_ = lengths[s] > bits_ ? lengths[s] : bits_;
    }
    count_[0] = 0;
    rootBits_ = bits_ == 0 ? 1 : bits_ < kRootBits ? bits_ : kRootBits;
    std::memset(root_, 0, sizeof(uint32_t) << rootBits_);
    if (bits_ == 0) {
      return true;  // a distance code of no codes, for a block of literals only
    }
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      left = 2 * left - count_[len];
      if (left < 0) {
        return false;
      }
    }
    uint32_t next[kMaxCodeBits + 2] = {};
    int offset[kMaxCodeBits + 2] = {};
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      next[len + 1] = (next[len] + static_cast<uint32_t>(count_[len])) << 1;
      offset[len + 1] = offset[len] + count_[len];
    }
    for (int s = 0; s < symbols; ++s) {
      const int len = lengths[s];
      if (len == 0) {
        continue;
      }
      const int drop = len + (s < extraCount ? extra[s] : 0);
      drops_[s] = static_cast<unsigned char>(drop);
      sorted_[offset[len]++] = static_cast<uint16_t>(s);
      const uint32_t code = next[len]++;
      uint32_t reversed = 0;
      for (int b = 0; b < len; ++b) {
        reversed |= ((code >> b) & 1u) << (len - 1 - b);
      }
      if (len > rootBits_) {
        root_[reversed & ((1u << rootBits_) - 1)] = kLong;
        continue;
      }
      const uint32_t entry = static_cast<uint32_t>(s) << 5 | static_cast<uint32_t>(drop);
      for (uint32_t i = reversed; i < (1u << rootBits_); i += uint32_t{1} << len) {
        root_[i] = entry;
      }
    }
    return true;
  }

  // The next symbol, its code and extra bits dropped; -1 where the bits begin no code.
  [[gnu::always_inline]] int Decode(BitReader& in) const {
    const uint32_t bits = in.Peek(kMaxCodeBits + kMaxExtraBits);
    const uint32_t entry = root_[bits & ((1u << rootBits_) - 1)];
    if (entry == kLong) {
      return DecodeLong(in, bits);
    }
    if (entry == 0) {
      return -1;
    }
    in.Drop(static_cast<int>(entry & 31u));
    return static_cast<int>(entry >> 5);
  }

 private:
  static constexpr int kRootBits = 10;
  static constexpr uint32_t kLong = 1u << 31;

  // The codes of each length in turn, from the shortest; the first bit read is a code's highest.
  [[gnu::noinline]] int DecodeLong(BitReader& in, uint32_t bits) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= bits_; ++len) {
      code |= static_cast<int>((bits >> (len - 1)) & 1u);
      if (code - first < count_[len]) {
        const int s = sorted_[index + code - first];
        in.Drop(drops_[s]);
        return s;
      }
      index += count_[len];
      first = (first + count_[len]) << 1;
      code <<= 1;
    }
    return -1;
  }

  uint32_t root_[1 << kRootBits];
  int count_[kMaxCodeBits + 1];
  uint16_t sorted_[288];
  unsigned char drops_[288];
  int bits_ = 0;
  int rootBits_ = 1;
};

bool ReadDynamicCodes(BitReader& in, HuffmanTable& literals, HuffmanTable& distances) {
  const int literalCount = static_cast<int>(in.Take(5)) + 257;
  const int distanceCount = static_cast<int>(in.Take(5)) + 1;
  const int lengthCodes = static_cast<int>(in.Take(4)) + 4;
  static constexpr unsigned char kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  unsigned char codeLengths[19] = {};
  for (int i = 0; i < lengthCodes; ++i) {
    codeLengths[kOrder[i]] = static_cast<unsigned char>(in.Take(3));
  }
  HuffmanTable lengthTable;
  if (literalCount > 286 || distanceCount > 30 || !lengthTable.Build(codeLengths, 19)) {
    return false;
  }
  unsigned char lengths[286 + 30] = {};
  const int total = literalCount + distanceCount;
  for (int i = 0; i < total;) {
    const int symbol = lengthTable.Decode(in);
    int repeat = 0;
    unsigned char value = 0;
    if (symbol < 0) {
      return false;
    } else if (symbol < 16) {
      lengths[i++] = static_cast<unsigned char>(symbol);
      continue;
    } else if (symbol == 16) {
      if (i == 0) {
        return false;
      }
      value = lengths[i - 1];
      repeat = 3 + static_cast<int>(in.Take(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(in.Take(3));
    } else {
      repeat = 11 + static_cast<int>(in.Take(7));
    }
    if (i + repeat > total) {
      return false;
    }
    std::memset(lengths + i, value, static_cast<size_t>(repeat));
    i += repeat;
  }
  return lengths[256] != 0 && literals.Build(lengths, literalCount, kLiteralExtra.bits, 286) &&
         distances.Build(lengths + literalCount, distanceCount, kDistanceExtra, 30);
}

bool FixedCodes(HuffmanTable& literals, HuffmanTable& distances) {
  unsigned char lengths[288];
  std::memset(lengths, 8, 144);
  std::memset(lengths + 144, 9, 112);
  std::memset(lengths + 256, 7, 24);
  std::memset(lengths + 280, 8, 8);
  unsigned char distanceLengths[30];
  std::memset(distanceLengths, 5, sizeof distanceLengths);
  return literals.Build(lengths, 288, kLiteralExtra.bits, 286) &&
         distances.Build(distanceLengths, 30, kDistanceExtra, 30);
}

// The codes of one block, through its end-of-block code, each with its extra bits.
bool SkipCodes(BitReader& stream, const HuffmanTable& literals, const HuffmanTable& distances) {
  // A copy of the reader, in registers rather than behind the reference: every code's read waits on the last.
  BitReader in = stream;
  const auto done = [&](bool whole) {
    stream = in;
    return whole;
  };
  for (;;) {
    const int symbol = literals.Decode(in);
    if (symbol < 256) {
      // Past the end only zeros are read, which may decode as literals for ever.
      if (symbol < 0 || in.overrun()) {
        return done(false);
      }
      continue;
    }
    if (symbol == 256) {
      return done(true);
    }
    if (symbol > 285) {
      return done(false);
    }
    const int distance = distances.Decode(in);
    if (distance < 0 || distance > 29) {
      return done(false);
    }
    if (in.overrun()) {
      return done(false);
    }
  }
}

}  // namespace

bool FindDeflateEnd(const unsigned char* stream, size_t bytes, DeflateEnd* end) {
  BitReader in(stream, bytes);
  HuffmanTable literals;
  HuffmanTable distances;
  for (;;) {
    const uint64_t header = in.position();
    const bool final = in.Take(1) != 0;
    const uint32_t type = in.Take(2);
    if (type == 0) {
      in.ToByte();
      const uint32_t length = in.Take(16);
      const uint32_t inverse = in.Take(16);
      if ((length ^ inverse) != 0xFFFFu || !in.SkipBytes(length)) {
        return false;
      }
    } else if (type == 1) {
      if (!FixedCodes(literals, distances) || !SkipCodes(in, literals, distances)) {
        return false;
      }
    } else if (type == 2) {
      if (!ReadDynamicCodes(in, literals, distances) || !SkipCodes(in, literals, distances)) {
        return false;
      }
    } else {
      return false;
    }
    if (in.overrun()) {
      return false;
    }
    if (final) {
      end->finalBlockBit = header;
      end->endBit = in.position();
      return true;
    }
  }
}

size_t OpenStreamBytes(const DeflateEnd& end) {
  // Three bits of stored-block header after the last code, then the stored block's LEN and NLEN on a byte.
  return static_cast<size_t>((end.endBit + 3 + 7) / 8) + 4;
}

void WriteOpenStream(const unsigned char* stream, const DeflateEnd& end, unsigned char* out) {
  const size_t whole = static_cast<size_t>(end.endBit / 8);
  // The last code's bits, read before anything is moved; the header bits after them, not final and stored, are
  // zeros.
  const unsigned char last =
      end.endBit % 8 != 0 ? static_cast<unsigned char>(stream[whole] & ((1u << (end.endBit % 8)) - 1u)) : 0;
  std::memmove(out, stream, whole);
  const size_t total = OpenStreamBytes(end);
  std::memset(out + whole, 0, total - 4 - whole);
  out[whole] = last;
  out[end.finalBlockBit / 8] =
      static_cast<unsigned char>(out[end.finalBlockBit / 8] & ~(1u << (end.finalBlockBit % 8)));
  out[total - 4] = 0x00;
  out[total - 3] = 0x00;
  out[total - 2] = 0xFF;
  out[total - 1] = 0xFF;
}

}  // namespace skarveltool
