// The PNG writer for large worlds, through zlib alone; the files are libpng's to the byte.
#pragma once

#include <cstdio>
#include <string>

#include "ImageIO.h"

namespace skarveltool {

// Worlds with more image data than libpng compresses with a narrowed window.
bool PngEncodesDirectly(const effecthost::World& world);
void EncodePng(std::FILE* file, const effecthost::World& world, const std::string& path, const WriteSettings& settings);
// libpng's own writer, for small worlds and as the reference the direct one is held to.
void WritePngThroughLibpng(std::FILE* file, const effecthost::World& world, const std::string& path,
                           const WriteSettings& settings);

}  // namespace skarveltool
