// Premultiplied worlds: an extension of our own host, for the programs that link the effect. The compositing host
// defines none of this; its worlds are straight, and it never sets the flag, which lies among the bits it leaves
// clear, as the float world's does.
#pragma once

#include "HostBasics.h"

// Marks a world whose colour is premultiplied by its alpha; set by our host alone, on the input and the output
// world together. Its samplers then average each channel on its own, and the effect scales colour with alpha at
// the opening's soft edge and clears it in the hole, so that nothing is ever divided by alpha.
constexpr PF_WorldFlags SKARVEL_WorldFlag_PREMULTIPLIED = 0x00020000;
