// Streams compressed apart and joined: zlib inflates the join to the data whole, ending exactly at its last byte,
// for data that libdeflate stores, codes with fixed and with its own tables, at any split. A stream cut short, or
// bytes that are no stream, are refused.
#include <libdeflate.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DeflateJoin.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Compressed(const unsigned char* data, size_t size, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(c, size));
  out.resize(libdeflate_deflate_compress(c, data, size, out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// The raw stream inflated, or "" with a reason when it does not end exactly at its last byte.
bool InflatesTo(const Bytes& stream, const Bytes& data, std::string* why) {
  z_stream z{};
  inflateInit2(&z, -15);
  Bytes out(data.size() + 1);
  z.next_in = const_cast<unsigned char*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int ret = inflate(&z, Z_FINISH);
  const size_t left = z.avail_in;
  out.resize(z.total_out);
  inflateEnd(&z);
  if (ret != Z_STREAM_END) {
    *why = "inflate returned " + std::to_string(ret);
  } else if (left != 0) {
    *why = std::to_string(left) + " bytes after the stream's end";
  } else if (out != data) {
    *why = "inflates to other bytes";
  } else {
    return true;
  }
  return false;
}

Bytes Data(const std::string& kind, size_t size) {
  Bytes data(size);
  std::mt19937 random(static_cast<uint32_t>(size));
  for (size_t i = 0; i < size; ++i) {
    if (kind == "noise") {
      data[i] = static_cast<unsigned char>(random());
    } else if (kind == "zeros") {
      data[i] = 0;
    } else if (kind == "skewed") {
      // Byte k comes half as often as k - 1: the rarest take codes of 11 to 15 bits.
      data[i] = static_cast<unsigned char>(__builtin_ctz(static_cast<uint32_t>(random()) | 0x80000000u));
    } else if (kind == "ramp") {
      data[i] = static_cast<unsigned char>((i / 8) * 3 + (i % 8 == 7 ? random() % 4 : 0));
    } else {
      static const char kWords[] = "the quick brown fox jumps over the lazy dog ";
      data[i] = static_cast<unsigned char>(kWords[(i * 7 + random() % 3) % (sizeof kWords - 1)]);
    }
  }
  return data;
}

TEST(DeflateJoin, JoinedStreamsInflateToTheWholeData) {
  struct Case {
    const char* kind;
    size_t size;
    int level;
    std::vector<double> splits;  // where pieces begin, as parts of the size
  };
  const Case cases[] = {
      {"noise", 300000, 1, {0.5}},             // stored blocks
      {"noise", 200000, 6, {0.1, 0.35, 0.9}},  // stored, then a join point mid-block
      {"zeros", 1000000, 6, {0.25, 0.5}},      // a stream of a few bytes
      {"zeros", 10, 1, {0.5}},                 // fixed codes
      {"ramp", 2000000, 6, {0.3, 0.6}},        // several blocks of its own tables per piece
      {"ramp", 500000, 12, {0.5}},
      {"words", 400000, 3, {0.01, 0.02, 0.5}},
      {"words", 100000, 9, {0.999}},
      {"skewed", 300000, 6, {0.4}},
      {"skewed", 300000, 1, {0.7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ", " + std::to_string(c.size) + " bytes, level " + std::to_string(c.level));
    const Bytes data = Data(c.kind, c.size);
    std::vector<size_t> starts = {0};
    for (const double split : c.splits) {
      starts.push_back(static_cast<size_t>(split * static_cast<double>(c.size)));
    }
    starts.push_back(c.size);
    Bytes joined;
    for (size_t p = 0; p + 1 < starts.size(); ++p) {
      const Bytes piece = Compressed(data.data() + starts[p], starts[p + 1] - starts[p], c.level);
      skarveltool::DeflateEnd end;
      ASSERT_TRUE(skarveltool::FindDeflateEnd(piece.data(), piece.size(), &end)) << "piece " << p;
      // Its end is its last byte's: libdeflate pads only to the byte.
      EXPECT_EQ((end.endBit + 7) / 8, piece.size()) << "piece " << p;
      std::string why;
      EXPECT_TRUE(InflatesTo(piece, Bytes(data.begin() + static_cast<long>(starts[p]),
                                          data.begin() + static_cast<long>(starts[p + 1])),
                             &why))
          << "piece " << p << " alone: " << why;
      if (p + 2 < starts.size()) {
        const size_t at = joined.size();
        joined.resize(at + skarveltool::OpenStreamBytes(end));
        skarveltool::WriteOpenStream(piece.data(), end, joined.data() + at);
      } else {
        joined.insert(joined.end(), piece.begin(), piece.end());
      }
    }
    std::string why;
    EXPECT_TRUE(InflatesTo(joined, data, &why)) << why;
  }
}

// Moved down over storage before it, as the PNG writer lays its pieces, the stream is written the same.
TEST(DeflateJoin, AStreamMovedDownOverItselfIsWrittenTheSame) {
  const Bytes data = Data("ramp", 300000);
  const Bytes stream = Compressed(data.data(), data.size(), 6);
  skarveltool::DeflateEnd end;
  ASSERT_TRUE(skarveltool::FindDeflateEnd(stream.data(), stream.size(), &end));
  Bytes apart(skarveltool::OpenStreamBytes(end));
  skarveltool::WriteOpenStream(stream.data(), end, apart.data());
  for (const size_t down : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
    Bytes storage(down + stream.size() + 8, 0xAA);
    std::copy(stream.begin(), stream.end(), storage.begin() + static_cast<long>(down));
    skarveltool::WriteOpenStream(storage.data() + down, end, storage.data());
    EXPECT_TRUE(std::equal(apart.begin(), apart.end(), storage.begin())) << down << " bytes down";
  }
}

TEST(DeflateJoin, StreamsCutShortAndBytesThatAreNoStreamAreRefused) {
  const Bytes data = Data("ramp", 400000);
  const Bytes stream = Compressed(data.data(), data.size(), 6);
  skarveltool::DeflateEnd end;
  for (const size_t size : {size_t{0}, size_t{1}, size_t{2}, stream.size() / 3, stream.size() - 2, stream.size() - 1}) {
    EXPECT_FALSE(skarveltool::FindDeflateEnd(stream.data(), size, &end)) << size << " bytes of " << stream.size();
  }
  // A reserved block type, a stored block whose lengths disagree, and noise: refused or found, never read past.
  const Bytes reserved = {0x07, 0x00};
  const Bytes badStored = {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'};
  EXPECT_FALSE(skarveltool::FindDeflateEnd(reserved.data(), reserved.size(), &end));
  EXPECT_FALSE(skarveltool::FindDeflateEnd(badStored.data(), badStored.size(), &end));
  std::mt19937 random(7);
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes noise(1 + random() % 64);
    for (unsigned char& b : noise) {
      b = static_cast<unsigned char>(random());
    }
    if (skarveltool::FindDeflateEnd(noise.data(), noise.size(), &end)) {
      EXPECT_LE(end.endBit, uint64_t{noise.size()} * 8);
      EXPECT_LT(end.finalBlockBit, end.endBit);
    }
  }
}

}  // namespace
