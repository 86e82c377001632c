// A loadable module that is not an effect: it exports a function, but not MainEntry.
#include "host/EntryPoints.h"

PF_EXPORT int NotAnEntryPoint() { return 1; }
