// The OpenFX bundle's render action at 4K float, its conversions included, through the test host's session: what a
// compositing program pays for a frame, beside the 16-bit render of the same picture.
#pragma once

#include "World.h"

namespace skarvelbench {

// Registers "ofx/float/high/all" over picture, a 16-bit world: its samples over 32768 as float, straight, slider
// 100 and the points where the effect's defaults are; "ofx/float/high/tiles", the same frame as tiles of 256 x 256;
// and "ofx/float-premultiplied/high/all" and ".../tiles", the same premultiplied.
void RegisterOfxFloatRender(const effecthost::World& picture);

}  // namespace skarvelbench
