// Counts heap allocations while armed and tells whose they are, by walking the stack of each one: the nearest
// caller that is neither the C or C++ runtime nor the probe itself owns it, the module or the host (this program).
// The probe replaces malloc and its relatives in the test program; operator new reaches it through malloc.
#pragma once

#include <cstdint>
#include <string>

namespace allocprobe {

struct Counts {
  int64_t module = 0;
  int64_t host = 0;
  int64_t unattributed = 0;  // no frame of the module or the program on the stack
};

// Finds the code of the module that exports symbol (already loaded) and of this program; false if not found.
bool Locate(void* symbolInModule);

// Counting starts from zero at Arm, on every thread, until Disarm.
void Arm();
Counts Disarm();

// The stack of the first allocation attributed to the module since the last Arm, one frame a line.
std::string FirstModuleStack();

}  // namespace allocprobe
