/*
 * Wraps the host's property suite so that callers handle plain values instead of status codes.
 * Every call goes through Suites().props unchecked, so none may run before load has succeeded. A
 * getter treats any status but kOfxStatOK as a missing value, whatever the cause.
 */
#include "Properties.h"

namespace skarvelofx {

int IntOf(OfxPropertySetHandle props, const char* name, int index, int fallback) {
  int value = 0;
  return Suites().props->propGetInt(props, name, index, &value) == kOfxStatOK ? value : fallback;
}

double DoubleOf(OfxPropertySetHandle props, const char* name, int index, double fallback) {
  double value = 0.0;
  return Suites().props->propGetDouble(props, name, index, &value) == kOfxStatOK ? value : fallback;
}

// Null can mean a failed read or a null the host holds.
void* PointerOf(OfxPropertySetHandle props, const char* name, int index) {
  void* value = nullptr;
  return Suites().props->propGetPointer(props, name, index, &value) == kOfxStatOK ? value : nullptr;
}

// The text is copied into the returned string, so it does not depend on the host's buffer
// afterwards. fallback must not be null.
std::string StringOf(OfxPropertySetHandle props, const char* name, int index, const char* fallback) {
  char* value = nullptr;
  if (Suites().props->propGetString(props, name, index, &value) != kOfxStatOK || value == nullptr) {
    return fallback;
  }
  return value;
}

// On failure *rect is left untouched, so a caller can fill in a default first, as the render does
// with the Source's bounds.
bool RectOf(OfxPropertySetHandle props, const char* name, OfxRectI* rect) {
  int v[4] = {};
  if (Suites().props->propGetIntN(props, name, 4, v) != kOfxStatOK) {
    return false;
  }
  *rect = OfxRectI{v[0], v[1], v[2], v[3]};
  return true;
}

bool RectOf(OfxPropertySetHandle props, const char* name, OfxRectD* rect) {
  double v[4] = {};
  if (Suites().props->propGetDoubleN(props, name, 4, v) != kOfxStatOK) {
    return false;
  }
  *rect = OfxRectD{v[0], v[1], v[2], v[3]};
  return true;
}

void SetString(OfxPropertySetHandle props, const char* name, int index, const char* value) {
  Suites().props->propSetString(props, name, index, value);
}

void SetInt(OfxPropertySetHandle props, const char* name, int index, int value) {
  Suites().props->propSetInt(props, name, index, value);
}

void SetDouble(OfxPropertySetHandle props, const char* name, int index, double value) {
  Suites().props->propSetDouble(props, name, index, value);
}

// values must hold at least count doubles.
void SetDoubles(OfxPropertySetHandle props, const char* name, int count, const double* values) {
  Suites().props->propSetDoubleN(props, name, count, values);
}

}  // namespace skarvelofx
