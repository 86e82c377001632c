// The core of the OpenFX API as a plug-in and a host share it: status codes, handles, the records a binary
// exports and receives, the property suite, and the generic actions and properties. Every record has one layout
// on Linux x86-64 and Win64 (no member is a long); RecordLayout.cpp holds them to it.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#define OFX_EXPORT extern "C" __declspec(dllexport)
#else
#define OFX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using OfxStatus = int;
using OfxTime = double;

constexpr OfxStatus kOfxStatOK = 0;
constexpr OfxStatus kOfxStatFailed = 1;
constexpr OfxStatus kOfxStatErrFatal = 2;
constexpr OfxStatus kOfxStatErrUnknown = 3;
constexpr OfxStatus kOfxStatErrMissingHostFeature = 4;
constexpr OfxStatus kOfxStatErrUnsupported = 5;
constexpr OfxStatus kOfxStatErrExists = 6;
constexpr OfxStatus kOfxStatErrFormat = 7;
constexpr OfxStatus kOfxStatErrMemory = 8;
constexpr OfxStatus kOfxStatErrBadHandle = 9;
constexpr OfxStatus kOfxStatErrBadIndex = 10;
constexpr OfxStatus kOfxStatErrValue = 11;
constexpr OfxStatus kOfxStatReplyYes = 12;
constexpr OfxStatus kOfxStatReplyNo = 13;
constexpr OfxStatus kOfxStatReplyDefault = 14;
constexpr OfxStatus kOfxStatErrImageFormat = 1000;

using OfxPropertySetHandle = struct OfxPropertySetStruct*;
using OfxImageEffectHandle = struct OfxImageEffectStruct*;
using OfxImageClipHandle = struct OfxImageClipStruct*;
using OfxImageMemoryHandle = struct OfxImageMemoryStruct*;
using OfxParamHandle = struct OfxParamStruct*;
using OfxParamSetHandle = struct OfxParamSetStruct*;
using OfxMutexHandle = struct OfxMutex*;

// Half-open: x1 <= x < x2, y1 <= y < y2, y up.
struct OfxRectI {
  int x1, y1, x2, y2;
};
struct OfxRectD {
  double x1, y1, x2, y2;
};
// The ends of a region that has none, in pixel rectangles and, as doubles, in canonical ones.
constexpr int kOfxFlagInfiniteMin = -2147483647 - 1;
constexpr int kOfxFlagInfiniteMax = 2147483647;
struct OfxPointD {
  double x, y;
};
struct OfxRangeD {
  double min, max;
};

struct OfxRGBAColourB {
  unsigned char r, g, b, a;
};
struct OfxRGBAColourS {
  unsigned short r, g, b, a;
};
struct OfxRGBAColourF {
  float r, g, b, a;
};

// What the host hands the plug-in: its descriptor property set and the way to every other suite. fetchSuite
// takes the descriptor back as its first argument and answers null for a suite it does not serve.
struct OfxHost {
  OfxPropertySetHandle host;
  const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
};

using OfxPluginEntryPoint = OfxStatus(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                      OfxPropertySetHandle outArgs);

// One effect of a binary, as OfxGetPlugin returns it; it must stay valid while the binary is loaded.
struct OfxPlugin {
  const char* pluginApi;
  int apiVersion;
  const char* pluginIdentifier;
  unsigned int pluginVersionMajor;
  unsigned int pluginVersionMinor;
  void (*setHost)(OfxHost* host);
  OfxPluginEntryPoint* mainEntry;
};

// Every slot's first two arguments are the property set and the property's name.
struct OfxPropertySuiteV1 {
  OfxStatus (*propSetPointer)(OfxPropertySetHandle properties, const char* property, int index, void* value);
  OfxStatus (*propSetString)(OfxPropertySetHandle properties, const char* property, int index, const char* value);
  OfxStatus (*propSetDouble)(OfxPropertySetHandle properties, const char* property, int index, double value);
  OfxStatus (*propSetInt)(OfxPropertySetHandle properties, const char* property, int index, int value);
  OfxStatus (*propSetPointerN)(OfxPropertySetHandle properties, const char* property, int count, void* const* value);
  OfxStatus (*propSetStringN)(OfxPropertySetHandle properties, const char* property, int count,
                              const char* const* value);
  OfxStatus (*propSetDoubleN)(OfxPropertySetHandle properties, const char* property, int count, const double* value);
  OfxStatus (*propSetIntN)(OfxPropertySetHandle properties, const char* property, int count, const int* value);
  OfxStatus (*propGetPointer)(OfxPropertySetHandle properties, const char* property, int index, void** value);
  OfxStatus (*propGetString)(OfxPropertySetHandle properties, const char* property, int index, char** value);
  OfxStatus (*propGetDouble)(OfxPropertySetHandle properties, const char* property, int index, double* value);
  OfxStatus (*propGetInt)(OfxPropertySetHandle properties, const char* property, int index, int* value);
  OfxStatus (*propGetPointerN)(OfxPropertySetHandle properties, const char* property, int count, void** value);
  OfxStatus (*propGetStringN)(OfxPropertySetHandle properties, const char* property, int count, char** value);
  OfxStatus (*propGetDoubleN)(OfxPropertySetHandle properties, const char* property, int count, double* value);
  OfxStatus (*propGetIntN)(OfxPropertySetHandle properties, const char* property, int count, int* value);
  OfxStatus (*propReset)(OfxPropertySetHandle properties, const char* property);
  OfxStatus (*propGetDimension)(OfxPropertySetHandle properties, const char* property, int* count);
};

constexpr const char* kOfxPropertySuite = "OfxPropertySuite";

// Actions every plug-in API shares.
constexpr const char* kOfxActionLoad = "OfxActionLoad";
constexpr const char* kOfxActionDescribe = "OfxActionDescribe";
constexpr const char* kOfxActionUnload = "OfxActionUnload";
constexpr const char* kOfxActionPurgeCaches = "OfxActionPurgeCaches";
constexpr const char* kOfxActionSyncPrivateData = "OfxActionSyncPrivateData";
constexpr const char* kOfxActionCreateInstance = "OfxActionCreateInstance";
constexpr const char* kOfxActionDestroyInstance = "OfxActionDestroyInstance";
constexpr const char* kOfxActionInstanceChanged = "OfxActionInstanceChanged";
constexpr const char* kOfxActionBeginInstanceChanged = "OfxActionBeginInstanceChanged";
constexpr const char* kOfxActionEndInstanceChanged = "OfxActionEndInstanceChanged";
constexpr const char* kOfxActionBeginInstanceEdit = "OfxActionBeginInstanceEdit";
constexpr const char* kOfxActionEndInstanceEdit = "OfxActionEndInstanceEdit";

// Generic properties.
constexpr const char* kOfxPropAPIVersion = "OfxPropAPIVersion";
constexpr const char* kOfxPropType = "OfxPropType";
constexpr const char* kOfxPropName = "OfxPropName";
constexpr const char* kOfxPropLabel = "OfxPropLabel";
constexpr const char* kOfxPropShortLabel = "OfxPropShortLabel";
constexpr const char* kOfxPropLongLabel = "OfxPropLongLabel";
constexpr const char* kOfxPropVersion = "OfxPropVersion";
constexpr const char* kOfxPropVersionLabel = "OfxPropVersionLabel";
constexpr const char* kOfxPropPluginDescription = "OfxPropPluginDescription";
constexpr const char* kOfxPropTime = "OfxPropTime";
constexpr const char* kOfxPropInstanceData = "OfxPropInstanceData";
constexpr const char* kOfxPropIsInteractive = "OfxPropIsInteractive";
constexpr const char* kOfxPropChangeReason = "OfxPropChangeReason";
constexpr const char* kOfxPluginPropFilePath = "OfxPluginPropFilePath";

constexpr const char* kOfxTypeImageEffectHost = "OfxTypeImageEffectHost";
constexpr const char* kOfxTypeImageEffect = "OfxTypeImageEffect";
constexpr const char* kOfxTypeImageEffectInstance = "OfxTypeImageEffectInstance";
constexpr const char* kOfxTypeClip = "OfxTypeClip";
constexpr const char* kOfxTypeImage = "OfxTypeImage";
constexpr const char* kOfxTypeParameter = "OfxTypeParameter";
constexpr const char* kOfxTypeParameterInstance = "OfxTypeParameterInstance";
