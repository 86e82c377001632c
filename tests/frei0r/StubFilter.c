// Another frei0r filter, as a host that loads every filter it finds has it in memory: its f0r_update only counts
// the calls it gets, and leaves the frame alone.
#include <stdint.h>

int stub_updates = 0;

void f0r_update(void* instance, double time, const uint32_t* inframe, uint32_t* outframe) {
  (void)instance;
  (void)time;
  (void)inframe;
  (void)outframe;
  ++stub_updates;
}
