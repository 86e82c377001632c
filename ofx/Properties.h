// Reading and writing properties through the host's property suite, with the fallback a caller gives for a
// property the host does not hold.
#pragma once

#include <string>

#include "HostSuites.h"

namespace skarvelofx {

int IntOf(OfxPropertySetHandle props, const char* name, int index, int fallback);
double DoubleOf(OfxPropertySetHandle props, const char* name, int index, double fallback);
void* PointerOf(OfxPropertySetHandle props, const char* name, int index);
std::string StringOf(OfxPropertySetHandle props, const char* name, int index, const char* fallback);
// False when the host does not hold all four.
bool RectOf(OfxPropertySetHandle props, const char* name, OfxRectI* rect);
bool RectOf(OfxPropertySetHandle props, const char* name, OfxRectD* rect);

// Setters whose status is not acted on: what they set is optional for a host to hold.
void SetString(OfxPropertySetHandle props, const char* name, int index, const char* value);
void SetInt(OfxPropertySetHandle props, const char* name, int index, int value);
void SetDouble(OfxPropertySetHandle props, const char* name, int index, double value);
void SetDoubles(OfxPropertySetHandle props, const char* name, int count, const double* values);

}  // namespace skarvelofx
