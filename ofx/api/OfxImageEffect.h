// The image-effect API: its actions, the image-effect suite, and the properties of effects, clips and images.
#pragma once

#include "OfxCore.h"

// Holds the strings and the function table through which a host and an image effect talk; nothing
// here runs by itself. A host sends an action name to the plugin's entry point with property sets
// as arguments, and the plugin answers through the suite, reaching clips and images and reading
// their details by property name. Strings are matched by content, so a constant's value is the
// contract and its C++ name may differ. Compare them with strcmp, never by address, since the host
// has its own copies. Suite slots are matched by position alone.
constexpr const char* kOfxImageEffectPluginApi = "OfxImageEffectPluginAPI";
// Goes with the API name in OfxPlugin::pluginApi and apiVersion; a host reads the pair to decide
// whether it can drive the plugin.
constexpr int kOfxImageEffectPluginApiVersion = 1;

// Sent once for each context the plugin said it supports, after the general describe action; clips
// and parameters are defined here.
constexpr const char* kOfxImageEffectActionDescribeInContext = "OfxImageEffectActionDescribeInContext";
constexpr const char* kOfxImageEffectActionGetClipPreferences = "OfxImageEffectActionGetClipPreferences";
constexpr const char* kOfxImageEffectActionGetTimeDomain = "OfxImageEffectActionGetTimeDomain";
// Asks how far the output reaches, while the regions-of-interest action below asks the reverse:
// how much of each input a given output region needs.
constexpr const char* kOfxImageEffectActionGetRegionOfDefinition = "OfxImageEffectActionGetRegionOfDefinition";
constexpr const char* kOfxImageEffectActionGetRegionsOfInterest = "OfxImageEffectActionGetRegionsOfInterest";
constexpr const char* kOfxImageEffectActionGetFramesNeeded = "OfxImageEffectActionGetFramesNeeded";
// Lets an effect skip rendering by naming a clip and time to pass through; the default reply means
// that it must render.
constexpr const char* kOfxImageEffectActionIsIdentity = "OfxImageEffectActionIsIdentity";
// Begin and end bracket the render actions of a sequence, so what is set up in begin is released
// in end.
constexpr const char* kOfxImageEffectActionBeginSequenceRender = "OfxImageEffectActionBeginSequenceRender";
constexpr const char* kOfxImageEffectActionRender = "OfxImageEffectActionRender";
constexpr const char* kOfxImageEffectActionEndSequenceRender = "OfxImageEffectActionEndSequenceRender";

// The host fills this table and the plugin calls by slot offset, so the order is binary contract:
// inserting, removing or swapping a slot makes later calls land on the wrong function.
// RecordLayout.cpp pins each offset.
struct OfxImageEffectSuiteV1 {
  OfxStatus (*getPropertySet)(OfxImageEffectHandle imageEffect, OfxPropertySetHandle* propHandle);
  OfxStatus (*getParamSet)(OfxImageEffectHandle imageEffect, OfxParamSetHandle* paramSet);
  // Works on a descriptor while describing; the name given here is the key that clipGetHandle
  // takes later on an instance.
  OfxStatus (*clipDefine)(OfxImageEffectHandle imageEffect, const char* name, OfxPropertySetHandle* propertySet);
  OfxStatus (*clipGetHandle)(OfxImageEffectHandle imageEffect, const char* name, OfxImageClipHandle* clip,
                             OfxPropertySetHandle* propertySet);
  OfxStatus (*clipGetPropertySet)(OfxImageClipHandle clip, OfxPropertySetHandle* propHandle);
  // region is canonical, or null for the region of interest given before; Failed means no image there.
  OfxStatus (*clipGetImage)(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                            OfxPropertySetHandle* imageHandle);
  // Balances each successful clipGetImage. The image's data pointer belongs to the host and must
  // not be used after this call.
  OfxStatus (*clipReleaseImage)(OfxPropertySetHandle imageHandle);
  OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds);
  // Returns a plain int, not an OfxStatus: non-zero means the host wants rendering to stop, so it
  // must not be compared with a status code.
  int (*abort)(OfxImageEffectHandle imageEffect);
  // Yields a handle, not an address. The order is alloc, lock to get the pointer, unlock, free;
  // the pointer holds only while locked.
  OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle instanceHandle, size_t nBytes, OfxImageMemoryHandle* memoryHandle);
  OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle memoryHandle);
  OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle memoryHandle, void** returnedPtr);
  OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle memoryHandle);
};

// The name carries no version; the V1 table is asked for by passing this name and version 1 to
// fetchSuite.
constexpr const char* kOfxImageEffectSuite = "OfxImageEffectSuite";

// Clip names are fixed by the standard for the filter context: a filter must define its input and
// output under exactly these two.
constexpr const char* kOfxImageEffectSimpleSourceClipName = "Source";
constexpr const char* kOfxImageEffectOutputClipName = "Output";

constexpr const char* kOfxImageEffectContextFilter = "OfxImageEffectContextFilter";
constexpr const char* kOfxImageEffectContextGeneral = "OfxImageEffectContextGeneral";

// Reported for a clip with nothing connected, so a switch over depths needs a case for it.
constexpr const char* kOfxBitDepthNone = "OfxBitDepthNone";
constexpr const char* kOfxBitDepthByte = "OfxBitDepthByte";
constexpr const char* kOfxBitDepthShort = "OfxBitDepthShort";
constexpr const char* kOfxBitDepthHalf = "OfxBitDepthHalf";
constexpr const char* kOfxBitDepthFloat = "OfxBitDepthFloat";

constexpr const char* kOfxImageComponentNone = "OfxImageComponentNone";
constexpr const char* kOfxImageComponentRGBA = "OfxImageComponentRGBA";
constexpr const char* kOfxImageComponentRGB = "OfxImageComponentRGB";
constexpr const char* kOfxImageComponentAlpha = "OfxImageComponentAlpha";

// The values differ from the names.
constexpr const char* kOfxImageOpaque = "OfxImageOpaque";
constexpr const char* kOfxImagePreMultiplied = "OfxImageAlphaPremultiplied";
constexpr const char* kOfxImageUnPreMultiplied = "OfxImageAlphaUnPremultiplied";

// From strictest to loosest: one render at a time across all instances, one per instance, or any
// number at once even on one instance.
constexpr const char* kOfxImageEffectRenderUnsafe = "OfxImageEffectRenderUnsafe";
constexpr const char* kOfxImageEffectRenderInstanceSafe = "OfxImageEffectRenderInstanceSafe";
constexpr const char* kOfxImageEffectRenderFullySafe = "OfxImageEffectRenderFullySafe";

// All six field values drop the word Image that their names carry: this one is OfxFieldNone.
constexpr const char* kOfxImageFieldNone = "OfxFieldNone";
constexpr const char* kOfxImageFieldLower = "OfxFieldLower";
constexpr const char* kOfxImageFieldUpper = "OfxFieldUpper";
constexpr const char* kOfxImageFieldBoth = "OfxFieldBoth";
constexpr const char* kOfxImageFieldSingle = "OfxFieldSingle";
constexpr const char* kOfxImageFieldDoubled = "OfxFieldDoubled";

// Effect descriptor and instance.
constexpr const char* kOfxImageEffectPluginPropGrouping = "OfxImageEffectPluginPropGrouping";
// Holds a list: each supported context is set at its own index, starting from 0; the depth and
// component properties below work the same way.
constexpr const char* kOfxImageEffectPropSupportedContexts = "OfxImageEffectPropSupportedContexts";
constexpr const char* kOfxImageEffectPropSupportedPixelDepths = "OfxImageEffectPropSupportedPixelDepths";
constexpr const char* kOfxImageEffectPropSupportedComponents = "OfxImageEffectPropSupportedComponents";
// Takes one of the three kOfxImageEffectRender strings above, not a number.
constexpr const char* kOfxImageEffectPluginRenderThreadSafety = "OfxImageEffectPluginRenderThreadSafety";
constexpr const char* kOfxImageEffectPluginPropHostFrameThreading = "OfxImageEffectPluginPropHostFrameThreading";
constexpr const char* kOfxImageEffectPluginPropSingleInstance = "OfxImageEffectPluginPropSingleInstance";
constexpr const char* kOfxImageEffectPropSupportsMultiResolution = "OfxImageEffectPropSupportsMultiResolution";
constexpr const char* kOfxImageEffectPropSupportsTiles = "OfxImageEffectPropSupportsTiles";
constexpr const char* kOfxImageEffectPropTemporalClipAccess = "OfxImageEffectPropTemporalClipAccess";
// The value lacks the word Supports, while the next constant's value keeps it; making them alike
// would break the lookup.
constexpr const char* kOfxImageEffectPropSupportsMultipleClipDepths = "OfxImageEffectPropMultipleClipDepths";
constexpr const char* kOfxImageEffectPropSupportsMultipleClipPARs = "OfxImageEffectPropSupportsMultipleClipPARs";
constexpr const char* kOfxImageEffectPluginPropFieldRenderTwiceAlways =
    "OfxImageEffectPluginPropFieldRenderTwiceAlways";
constexpr const char* kOfxImageEffectPropContext = "OfxImageEffectPropContext";
constexpr const char* kOfxImageEffectPropProjectSize = "OfxImageEffectPropProjectSize";
constexpr const char* kOfxImageEffectPropProjectOffset = "OfxImageEffectPropProjectOffset";
constexpr const char* kOfxImageEffectPropProjectExtent = "OfxImageEffectPropProjectExtent";
// The value has no Project in it, so it reads like a general pixel aspect property.
constexpr const char* kOfxImageEffectPropProjectPixelAspectRatio = "OfxImageEffectPropPixelAspectRatio";
constexpr const char* kOfxImageEffectPropFrameRate = "OfxImageEffectPropFrameRate";
constexpr const char* kOfxImageEffectPropFrameRange = "OfxImageEffectPropFrameRange";

// Clip descriptor and instance.
constexpr const char* kOfxImageClipPropOptional = "OfxImageClipPropOptional";
constexpr const char* kOfxImageClipPropFieldExtraction = "OfxImageClipPropFieldExtraction";
constexpr const char* kOfxImageClipPropConnected = "OfxImageClipPropConnected";
constexpr const char* kOfxImageClipPropFieldOrder = "OfxImageClipPropFieldOrder";
// This and the two below are read from images as well as clips, so one helper can serve both kinds
// of property set.
constexpr const char* kOfxImageEffectPropPixelDepth = "OfxImageEffectPropPixelDepth";
constexpr const char* kOfxImageEffectPropComponents = "OfxImageEffectPropComponents";
constexpr const char* kOfxImageEffectPropPreMultiplication = "OfxImageEffectPropPreMultiplication";

// Image.
constexpr const char* kOfxImagePropData = "OfxImagePropData";
// Four ints x1, y1, x2, y2 in pixels, with x2 and y2 just outside: 10 to 110 is 100 pixels wide.
constexpr const char* kOfxImagePropBounds = "OfxImagePropBounds";
constexpr const char* kOfxImagePropRegionOfDefinition = "OfxImagePropRegionOfDefinition";
// Bytes from one row to the next up; it may be padded or negative, so never derive it from the
// width. Data points at pixel (x1, y1). With bounds starting at (10, 20), 1600 row bytes and
// 16-byte float RGBA, pixel (12, 23) lies 3 * 1600 + 2 * 16 = 4832 bytes on.
constexpr const char* kOfxImagePropRowBytes = "OfxImagePropRowBytes";
constexpr const char* kOfxImagePropPixelAspectRatio = "OfxImagePropPixelAspectRatio";
constexpr const char* kOfxImagePropField = "OfxImagePropField";
constexpr const char* kOfxImagePropUniqueIdentifier = "OfxImagePropUniqueIdentifier";

// Action arguments.
constexpr const char* kOfxImageEffectPropRenderScale = "OfxImageEffectPropRenderScale";
// Four ints in pixel coordinates at the current render scale, half-open like the image bounds;
// only this area of the output is to be written.
constexpr const char* kOfxImageEffectPropRenderWindow = "OfxImageEffectPropRenderWindow";
constexpr const char* kOfxImageEffectPropFieldToRender = "OfxImageEffectPropFieldToRender";
constexpr const char* kOfxImageEffectPropRegionOfDefinition = "OfxImageEffectPropRegionOfDefinition";
constexpr const char* kOfxImageEffectPropRegionOfInterest = "OfxImageEffectPropRegionOfInterest";
constexpr const char* kOfxImageEffectPropFrameStep = "OfxImageEffectPropFrameStep";
constexpr const char* kOfxImageEffectPropSequentialRenderStatus = "OfxImageEffectPropSequentialRenderStatus";
constexpr const char* kOfxImageEffectPropInteractiveRenderStatus = "OfxImageEffectPropInteractiveRenderStatus";
constexpr const char* kOfxImageEffectPropRenderQualityDraft = "OfxImageEffectPropRenderQualityDraft";

// Per-clip out arguments: the prefix followed by the clip's name.
constexpr const char* kOfxImageClipPropComponentsPrefix = "OfxImageClipPropComponents_";
// For the clip Source the full name is OfxImageClipPropDepth_Source, so the clip name must match
// its definition letter for letter.
constexpr const char* kOfxImageClipPropDepthPrefix = "OfxImageClipPropDepth_";
constexpr const char* kOfxImageClipPropPARPrefix = "OfxImageClipPropPAR_";
// Filled in for the regions-of-interest action as four canonical doubles, whereas the three
// prefixes above serve the clip preferences action.
constexpr const char* kOfxImageClipPropRoIPrefix = "OfxImageClipPropRoI_";
