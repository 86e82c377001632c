// The PNG writer for large worlds: through libdeflate where it is faster at the level asked for, otherwise through
// zlib, whose files are libpng's to the byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ImageIO.h"

namespace skarveltool {

// Worlds with more image data than libpng compresses with a narrowed window.
bool PngEncodesDirectly(const effecthost::World& world);
// Whether a world of this size is compressed in pieces on the settings' pool (when it has one).
bool PngInPieces(A_long width, A_long height, bool deep, const WriteSettings& settings);
// The bytes a PNG of this size holds beside its world until it is written: the room for the whole compressed stream
// where libdeflate writes it (only the pages written are touched, but a picture that hardly compresses touches
// them all), none to speak of where zlib streams it out in chunks.
uint64_t PngStreamBytes(A_long width, A_long height, bool deep, const WriteSettings& settings);
void EncodePng(std::FILE* file, const effecthost::World& world, const std::string& path, const WriteSettings& settings);
// The same file from a world the caller is done with: the filtered image is laid over the world's bytes, padding
// included, instead of taking a frame's worth of memory more.
void EncodePngOver(std::FILE* file, effecthost::World& world, const std::string& path, const WriteSettings& settings);
// libpng's own writer, for small worlds and as the reference the direct one is held to.
void WritePngThroughLibpng(std::FILE* file, const effecthost::World& world, const std::string& path,
                           const WriteSettings& settings);

}  // namespace skarveltool
