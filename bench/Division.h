// The 8-bit footprint average's four divisions by one area, each way of doing them over the same footprints:
// the hardware's 64-bit division per channel, libdivide's, a double reciprocal corrected, and the sampler's double
// division.
#pragma once

namespace skarvelbench {

void RegisterDivisions();

}  // namespace skarvelbench
