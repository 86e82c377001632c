// Raw deflate streams made apart, each of its own part of the data, laid one after another as one stream: the way
// one picture's data is compressed on several threads when the compressor has no flush of its own. Each stream but
// the last has its final block made not final and an empty stored block put after it, so that the next starts on
// a byte, as a full flush would leave it. The data after a join point cannot refer back past it: a few bytes more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skarveltool {

// Where a raw deflate stream's final block begins and where its last code ends, in bits from the first byte.
struct DeflateEnd {
  uint64_t finalBlockBit = 0;
  uint64_t endBit = 0;
};

// Walks the stream's blocks, decoding their codes but writing nothing. False when the bytes are not one whole
// deflate stream ending within them.
bool FindDeflateEnd(const unsigned char* stream, size_t bytes, DeflateEnd* end);

// The bytes a stream takes when it is not the last: through its last code, the empty stored block, and that
// block's four bytes of length.
size_t OpenStreamBytes(const DeflateEnd& end);

// Writes the stream as one that others follow into out, which holds OpenStreamBytes(end) bytes. out may be the
// stream itself or lie before it, overlapping: a stream is moved down over the storage of those before it.
void WriteOpenStream(const unsigned char* stream, const DeflateEnd& end, unsigned char* out);

}  // namespace skarveltool
