// Image files written whole or not at all: under a temporary name beside the target, listed with the process's
// other temporaries so that an interruption removes it, and renamed onto the target when complete.
#pragma once

#include <string>

#include "ImageIO.h"
#include "World.h"

namespace skarveltool {

// Writes the world in the format of the name's extension: RGBA, at the world's depth. The file is written under a
// temporary name beside the target and renamed when complete, so a failure leaves no partial file.
void WriteImage(const std::string& path, const effecthost::World& world, const WriteSettings& settings = {});

// The two halves of WriteImage, for writers that rename in an order of their own: the first writes the complete
// file under a temporary name beside path and returns that name (leaving nothing on failure), the second renames
// it onto path (removing it on failure).
std::string WriteTemporaryImage(const std::string& path, const effecthost::World& world, const WriteSettings& settings);
// As WriteTemporaryImage, from a world the caller is done with: its bytes, padding included, are left undefined.
std::string WriteTemporaryImageOver(const std::string& path, effecthost::World& world, const WriteSettings& settings);
void CommitImage(const std::string& temporary, const std::string& path);

}  // namespace skarveltool
