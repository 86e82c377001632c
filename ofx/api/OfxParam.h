// The parameter API: the parameter suite, parameter types and the properties of the four types the effect uses.
#pragma once

#include "OfxCore.h"

// The value slots are variadic, as hosts call through them: a double parameter takes double*, a 2D one two
// double*, a boolean int*; setters take the values themselves.
struct OfxParameterSuiteV1 {
  // Valid on a descriptor's parameter set while describing. The name becomes the key for
  // paramGetHandle on an instance, and the returned property set takes the default, range and
  // labels.
  OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                           OfxPropertySetHandle* propertySet);
  OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                              OfxPropertySetHandle* propertySet);
  OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet, OfxPropertySetHandle* propHandle);
  OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle* propHandle);
  // Nothing checks the variadic arguments: a float* passed for a double parameter compiles, and
  // the host then writes eight bytes into four.
  OfxStatus (*paramGetValue)(OfxParamHandle paramHandle, ...);
  // time is a fixed argument and so converts to OfxTime by itself; only what follows it is
  // unchecked.
  OfxStatus (*paramGetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetDerivative)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetIntegral)(OfxParamHandle paramHandle, OfxTime time1, OfxTime time2, ...);
  // Variadic arguments promote float to double but leave an int as it is, so a double parameter
  // needs 1.0, never 1.
  OfxStatus (*paramSetValue)(OfxParamHandle paramHandle, ...);
  OfxStatus (*paramSetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetNumKeys)(OfxParamHandle paramHandle, unsigned int* numberOfKeys);
  OfxStatus (*paramGetKeyTime)(OfxParamHandle paramHandle, unsigned int nthKey, OfxTime* time);
  // direction picks the key relative to time: negative for the one before, zero for one exactly
  // there, positive for the one after.
  OfxStatus (*paramGetKeyIndex)(OfxParamHandle paramHandle, OfxTime time, int direction, int* index);
  OfxStatus (*paramDeleteKey)(OfxParamHandle paramHandle, OfxTime time);
  OfxStatus (*paramDeleteAllKeys)(OfxParamHandle paramHandle);
  OfxStatus (*paramCopy)(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset,
                         const OfxRangeD* frameRange);
  // Groups the changes up to paramEditEnd into one undo step under this name; each begin needs its
  // end.
  OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char* name);
  OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
};

constexpr const char* kOfxParameterSuite = "OfxParameterSuite";

constexpr const char* kOfxParamTypeDouble = "OfxParamTypeDouble";
constexpr const char* kOfxParamTypeDouble2D = "OfxParamTypeDouble2D";
constexpr const char* kOfxParamTypeBoolean = "OfxParamTypeBoolean";

constexpr const char* kOfxParamPropType = "OfxParamPropType";
constexpr const char* kOfxParamPropHint = "OfxParamPropHint";
constexpr const char* kOfxParamPropScriptName = "OfxParamPropScriptName";
constexpr const char* kOfxParamPropAnimates = "OfxParamPropAnimates";
constexpr const char* kOfxParamPropDefault = "OfxParamPropDefault";
constexpr const char* kOfxParamPropMin = "OfxParamPropMin";
constexpr const char* kOfxParamPropMax = "OfxParamPropMax";
// The display pair bounds the slider only; the Min and Max above bound the value itself.
constexpr const char* kOfxParamPropDisplayMin = "OfxParamPropDisplayMin";
constexpr const char* kOfxParamPropDisplayMax = "OfxParamPropDisplayMax";
constexpr const char* kOfxParamPropIncrement = "OfxParamPropIncrement";
constexpr const char* kOfxParamPropDigits = "OfxParamPropDigits";
constexpr const char* kOfxParamPropDoubleType = "OfxParamPropDoubleType";
// Says in which space the default is given, so that a normalised default of 0.5, 0.5 lands at the
// project's centre whatever its size.
constexpr const char* kOfxParamPropDefaultCoordinateSystem = "OfxParamPropDefaultCoordinateSystem";
// The value begins with k, unlike the others.
constexpr const char* kOfxParamPropUseHostOverlayHandle = "kOfxParamPropUseHostOverlayHandle";

constexpr const char* kOfxParamDoubleTypePlain = "OfxParamDoubleTypePlain";
constexpr const char* kOfxParamDoubleTypeXYAbsolute = "OfxParamDoubleTypeXYAbsolute";
constexpr const char* kOfxParamCoordinatesCanonical = "OfxParamCoordinatesCanonical";
constexpr const char* kOfxParamCoordinatesNormalised = "OfxParamCoordinatesNormalised";
