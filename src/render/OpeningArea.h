// The frame's geometry from its parameters, and what it implies for a part of the output: which pixels the kernel
// may change and which input pixels it reads. Frame setup fills the kernel's context here; our own hosts ask
// beforehand, to prepare no more of the input than a render window reads.
#pragma once

#include "host/HostBasics.h"
#include "render/OpeningContext.h"
#include "render/RenderScale.h"

// Fills the context's geometry (everything but the sampling block, inData and the suites) from Point A and B in
// world pixels and the slider's value. False when the frame is a copy of its input: a slider of 0, or points closer
// than 0.001 frame units. sqrtFn is the host's square root.
bool OpeningGeometry(const RenderScale& scale, double ax, double ay, double bx, double by, double slider,
                     A_FpLong (*sqrtFn)(A_FpLong), OpeningContext* context);

// The world pixels of a width x height world that the kernel may leave other than copies of their input: the box of
// the band, cut to the world.
PF_LRect ChangedArea(const OpeningContext& context, A_long width, A_long height);

// The input pixels whose values can reach the output pixels of area: the area itself, whose pixels start as copies
// of their input, and every pixel the samples of its band pixels weigh, footprints included. Cut to the world.
PF_LRect ReadArea(const OpeningContext& context, const PF_LRect& area, A_long width, A_long height);
