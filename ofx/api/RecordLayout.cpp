// The OpenFX records by the layout hosts give them on Linux x86-64 and Win64 alike: every size and every member's
// offset. The bundle and the test host compile this table on both targets, so a record that drifts stops the build.
#include <cstddef>

#include "OfxCore.h"
#include "OfxImageEffect.h"
#include "OfxParam.h"
#include "OfxSuites.h"

// Checks at compile time that the API records match the binary layout hosts expect; it adds no
// code or data to the build. Each record is tested for its total size and then for each member's
// offset, as the two catch different errors: a member appended at the end moves no offset but
// changes the size, while two swapped members of equal size keep the size but move offsets. A slot
// whose signature changes passes both, since a function pointer stays eight bytes, so signatures
// need checking by hand.
static_assert(sizeof(OfxPlugin) == 48, "OfxPlugin");
static_assert(offsetof(OfxPlugin, pluginApi) == 0, "OfxPlugin::pluginApi");
static_assert(offsetof(OfxPlugin, apiVersion) == 8, "OfxPlugin::apiVersion");
// apiVersion ends at byte 12, and the compiler adds four bytes of padding so that this pointer
// starts on a multiple of eight.
static_assert(offsetof(OfxPlugin, pluginIdentifier) == 16, "OfxPlugin::pluginIdentifier");
static_assert(offsetof(OfxPlugin, pluginVersionMajor) == 24, "OfxPlugin::pluginVersionMajor");
// The two version numbers fill 24 to 31 together, so setHost follows at 32 with no padding.
static_assert(offsetof(OfxPlugin, pluginVersionMinor) == 28, "OfxPlugin::pluginVersionMinor");
static_assert(offsetof(OfxPlugin, setHost) == 32, "OfxPlugin::setHost");
static_assert(offsetof(OfxPlugin, mainEntry) == 40, "OfxPlugin::mainEntry");

// One pointer and one function pointer. The host property set comes first and is what the plugin
// passes back as fetchSuite's first argument.
static_assert(sizeof(OfxHost) == 16, "OfxHost");
static_assert(offsetof(OfxHost, host) == 0, "OfxHost::host");
static_assert(offsetof(OfxHost, fetchSuite) == 8, "OfxHost::fetchSuite");

// Four 4-byte ints in the order x1, y1, x2, y2, the same order in which the bounds and render
// window properties list their values, so such a property can be read straight into the record as
// four ints.
static_assert(sizeof(OfxRectI) == 16, "OfxRectI");
static_assert(offsetof(OfxRectI, x1) == 0, "OfxRectI::x1");
static_assert(offsetof(OfxRectI, y1) == 4, "OfxRectI::y1");
static_assert(offsetof(OfxRectI, x2) == 8, "OfxRectI::x2");
static_assert(offsetof(OfxRectI, y2) == 12, "OfxRectI::y2");

// The same order in doubles, twice the size; mixing up the two rectangles would read past the 16
// bytes of an OfxRectI.
static_assert(sizeof(OfxRectD) == 32, "OfxRectD");
static_assert(offsetof(OfxRectD, x1) == 0, "OfxRectD::x1");
static_assert(offsetof(OfxRectD, y1) == 8, "OfxRectD::y1");
static_assert(offsetof(OfxRectD, x2) == 16, "OfxRectD::x2");
static_assert(offsetof(OfxRectD, y2) == 24, "OfxRectD::y2");

// Two doubles with no gap, so a point can be filled as an array of two from a 2D property.
static_assert(sizeof(OfxPointD) == 16, "OfxPointD");
static_assert(offsetof(OfxPointD, x) == 0, "OfxPointD::x");
static_assert(offsetof(OfxPointD, y) == 8, "OfxPointD::y");

static_assert(sizeof(OfxRangeD) == 16, "OfxRangeD");
static_assert(offsetof(OfxRangeD, min) == 0, "OfxRangeD::min");
static_assert(offsetof(OfxRangeD, max) == 8, "OfxRangeD::max");

// The three pixel records have no padding, so a row of pixels is a plain array of them and their
// size is the step from one pixel to the next: 4, 8 or 16 bytes for byte, short or float RGBA.
static_assert(sizeof(OfxRGBAColourB) == 4, "OfxRGBAColourB");
static_assert(offsetof(OfxRGBAColourB, r) == 0, "OfxRGBAColourB::r");
static_assert(offsetof(OfxRGBAColourB, g) == 1, "OfxRGBAColourB::g");
static_assert(offsetof(OfxRGBAColourB, b) == 2, "OfxRGBAColourB::b");
static_assert(offsetof(OfxRGBAColourB, a) == 3, "OfxRGBAColourB::a");

// Two bytes a channel, so alpha lies at 3 * 2 = 6.
static_assert(sizeof(OfxRGBAColourS) == 8, "OfxRGBAColourS");
static_assert(offsetof(OfxRGBAColourS, r) == 0, "OfxRGBAColourS::r");
static_assert(offsetof(OfxRGBAColourS, g) == 2, "OfxRGBAColourS::g");
static_assert(offsetof(OfxRGBAColourS, b) == 4, "OfxRGBAColourS::b");
static_assert(offsetof(OfxRGBAColourS, a) == 6, "OfxRGBAColourS::a");

// Four bytes a channel; with half-float pixels, at two bytes a channel, this record would step
// twice too far.
static_assert(sizeof(OfxRGBAColourF) == 16, "OfxRGBAColourF");
static_assert(offsetof(OfxRGBAColourF, r) == 0, "OfxRGBAColourF::r");
static_assert(offsetof(OfxRGBAColourF, g) == 4, "OfxRGBAColourF::g");
static_assert(offsetof(OfxRGBAColourF, b) == 8, "OfxRGBAColourF::b");
static_assert(offsetof(OfxRGBAColourF, a) == 12, "OfxRGBAColourF::a");

// Eighteen slots of eight bytes make 144. The first sixteen form four groups of four, set, set N,
// get and get N, each in the order pointer, string, double, int.
static_assert(sizeof(OfxPropertySuiteV1) == 144, "OfxPropertySuiteV1");
static_assert(offsetof(OfxPropertySuiteV1, propSetPointer) == 0, "OfxPropertySuiteV1::propSetPointer");
static_assert(offsetof(OfxPropertySuiteV1, propSetString) == 8, "OfxPropertySuiteV1::propSetString");
static_assert(offsetof(OfxPropertySuiteV1, propSetDouble) == 16, "OfxPropertySuiteV1::propSetDouble");
static_assert(offsetof(OfxPropertySuiteV1, propSetInt) == 24, "OfxPropertySuiteV1::propSetInt");
static_assert(offsetof(OfxPropertySuiteV1, propSetPointerN) == 32, "OfxPropertySuiteV1::propSetPointerN");
static_assert(offsetof(OfxPropertySuiteV1, propSetStringN) == 40, "OfxPropertySuiteV1::propSetStringN");
static_assert(offsetof(OfxPropertySuiteV1, propSetDoubleN) == 48, "OfxPropertySuiteV1::propSetDoubleN");
static_assert(offsetof(OfxPropertySuiteV1, propSetIntN) == 56, "OfxPropertySuiteV1::propSetIntN");
static_assert(offsetof(OfxPropertySuiteV1, propGetPointer) == 64, "OfxPropertySuiteV1::propGetPointer");
static_assert(offsetof(OfxPropertySuiteV1, propGetString) == 72, "OfxPropertySuiteV1::propGetString");
// Third in the third group, so slot 2 * 4 + 2 = 10 and offset 80.
static_assert(offsetof(OfxPropertySuiteV1, propGetDouble) == 80, "OfxPropertySuiteV1::propGetDouble");
static_assert(offsetof(OfxPropertySuiteV1, propGetInt) == 88, "OfxPropertySuiteV1::propGetInt");
static_assert(offsetof(OfxPropertySuiteV1, propGetPointerN) == 96, "OfxPropertySuiteV1::propGetPointerN");
static_assert(offsetof(OfxPropertySuiteV1, propGetStringN) == 104, "OfxPropertySuiteV1::propGetStringN");
static_assert(offsetof(OfxPropertySuiteV1, propGetDoubleN) == 112, "OfxPropertySuiteV1::propGetDoubleN");
static_assert(offsetof(OfxPropertySuiteV1, propGetIntN) == 120, "OfxPropertySuiteV1::propGetIntN");
// The two slots after the groups, reset and dimension, take no value type and so stand alone.
static_assert(offsetof(OfxPropertySuiteV1, propReset) == 128, "OfxPropertySuiteV1::propReset");
static_assert(offsetof(OfxPropertySuiteV1, propGetDimension) == 136, "OfxPropertySuiteV1::propGetDimension");

// Thirteen slots of eight bytes: 13 * 8 = 104.
static_assert(sizeof(OfxImageEffectSuiteV1) == 104, "OfxImageEffectSuiteV1");
static_assert(offsetof(OfxImageEffectSuiteV1, getPropertySet) == 0, "OfxImageEffectSuiteV1::getPropertySet");
static_assert(offsetof(OfxImageEffectSuiteV1, getParamSet) == 8, "OfxImageEffectSuiteV1::getParamSet");
static_assert(offsetof(OfxImageEffectSuiteV1, clipDefine) == 16, "OfxImageEffectSuiteV1::clipDefine");
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetHandle) == 24, "OfxImageEffectSuiteV1::clipGetHandle");
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetPropertySet) == 32, "OfxImageEffectSuiteV1::clipGetPropertySet");
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetImage) == 40, "OfxImageEffectSuiteV1::clipGetImage");
static_assert(offsetof(OfxImageEffectSuiteV1, clipReleaseImage) == 48, "OfxImageEffectSuiteV1::clipReleaseImage");
// Eighth slot, so offset 7 * 8 = 56; the assertion is split in two only for line length.
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetRegionOfDefinition) == 56,
              "OfxImageEffectSuiteV1::clipGetRegionOfDefinition");
// Returns int where its neighbours return OfxStatus, but the return type does not change the size
// of the pointer.
static_assert(offsetof(OfxImageEffectSuiteV1, abort) == 64, "OfxImageEffectSuiteV1::abort");
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryAlloc) == 72, "OfxImageEffectSuiteV1::imageMemoryAlloc");
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryFree) == 80, "OfxImageEffectSuiteV1::imageMemoryFree");
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryLock) == 88, "OfxImageEffectSuiteV1::imageMemoryLock");
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryUnlock) == 96, "OfxImageEffectSuiteV1::imageMemoryUnlock");

// Eighteen slots, the same 144 bytes as the property suite, so size alone could not tell the two
// tables apart; the offsets by member name do.
static_assert(sizeof(OfxParameterSuiteV1) == 144, "OfxParameterSuiteV1");
static_assert(offsetof(OfxParameterSuiteV1, paramDefine) == 0, "OfxParameterSuiteV1::paramDefine");
static_assert(offsetof(OfxParameterSuiteV1, paramGetHandle) == 8, "OfxParameterSuiteV1::paramGetHandle");
static_assert(offsetof(OfxParameterSuiteV1, paramSetGetPropertySet) == 16,
              "OfxParameterSuiteV1::paramSetGetPropertySet");
static_assert(offsetof(OfxParameterSuiteV1, paramGetPropertySet) == 24, "OfxParameterSuiteV1::paramGetPropertySet");
// Variadic functions are held through ordinary eight-byte pointers, so the six value slots from
// here to 72 keep the even step.
static_assert(offsetof(OfxParameterSuiteV1, paramGetValue) == 32, "OfxParameterSuiteV1::paramGetValue");
static_assert(offsetof(OfxParameterSuiteV1, paramGetValueAtTime) == 40, "OfxParameterSuiteV1::paramGetValueAtTime");
static_assert(offsetof(OfxParameterSuiteV1, paramGetDerivative) == 48, "OfxParameterSuiteV1::paramGetDerivative");
static_assert(offsetof(OfxParameterSuiteV1, paramGetIntegral) == 56, "OfxParameterSuiteV1::paramGetIntegral");
static_assert(offsetof(OfxParameterSuiteV1, paramSetValue) == 64, "OfxParameterSuiteV1::paramSetValue");
static_assert(offsetof(OfxParameterSuiteV1, paramSetValueAtTime) == 72, "OfxParameterSuiteV1::paramSetValueAtTime");
static_assert(offsetof(OfxParameterSuiteV1, paramGetNumKeys) == 80, "OfxParameterSuiteV1::paramGetNumKeys");
static_assert(offsetof(OfxParameterSuiteV1, paramGetKeyTime) == 88, "OfxParameterSuiteV1::paramGetKeyTime");
static_assert(offsetof(OfxParameterSuiteV1, paramGetKeyIndex) == 96, "OfxParameterSuiteV1::paramGetKeyIndex");
static_assert(offsetof(OfxParameterSuiteV1, paramDeleteKey) == 104, "OfxParameterSuiteV1::paramDeleteKey");
static_assert(offsetof(OfxParameterSuiteV1, paramDeleteAllKeys) == 112, "OfxParameterSuiteV1::paramDeleteAllKeys");
// Its four arguments do not matter here: only the pointer is stored, so paramEditBegin follows at
// 128.
static_assert(offsetof(OfxParameterSuiteV1, paramCopy) == 120, "OfxParameterSuiteV1::paramCopy");
static_assert(offsetof(OfxParameterSuiteV1, paramEditBegin) == 128, "OfxParameterSuiteV1::paramEditBegin");
static_assert(offsetof(OfxParameterSuiteV1, paramEditEnd) == 136, "OfxParameterSuiteV1::paramEditEnd");

// Just two slots: allocation is at 0 and release at 8.
static_assert(sizeof(OfxMemorySuiteV1) == 16, "OfxMemorySuiteV1");
static_assert(offsetof(OfxMemorySuiteV1, memoryAlloc) == 0, "OfxMemorySuiteV1::memoryAlloc");
static_assert(offsetof(OfxMemorySuiteV1, memoryFree) == 8, "OfxMemorySuiteV1::memoryFree");

// Nine slots, 9 * 8 = 72: four for threads, then five for mutexes starting at 32.
static_assert(sizeof(OfxMultiThreadSuiteV1) == 72, "OfxMultiThreadSuiteV1");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThread) == 0, "OfxMultiThreadSuiteV1::multiThread");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadNumCPUs) == 8, "OfxMultiThreadSuiteV1::multiThreadNumCPUs");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadIndex) == 16, "OfxMultiThreadSuiteV1::multiThreadIndex");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread) == 24,
              "OfxMultiThreadSuiteV1::multiThreadIsSpawnedThread");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexCreate) == 32, "OfxMultiThreadSuiteV1::mutexCreate");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexDestroy) == 40, "OfxMultiThreadSuiteV1::mutexDestroy");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexLock) == 48, "OfxMultiThreadSuiteV1::mutexLock");
// The member is spelled with a capital L in Lock, unlike mutexLock; offsetof needs the exact name.
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexUnLock) == 56, "OfxMultiThreadSuiteV1::mutexUnLock");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexTryLock) == 64, "OfxMultiThreadSuiteV1::mutexTryLock");

// A single slot, so the record is the size of one pointer.
static_assert(sizeof(OfxMessageSuiteV1) == 8, "OfxMessageSuiteV1");
static_assert(offsetof(OfxMessageSuiteV1, message) == 0, "OfxMessageSuiteV1::message");

// Three slots; message stays at 0 as in V1, with the persistent pair after it.
static_assert(sizeof(OfxMessageSuiteV2) == 24, "OfxMessageSuiteV2");
static_assert(offsetof(OfxMessageSuiteV2, message) == 0, "OfxMessageSuiteV2::message");
static_assert(offsetof(OfxMessageSuiteV2, setPersistentMessage) == 8, "OfxMessageSuiteV2::setPersistentMessage");
static_assert(offsetof(OfxMessageSuiteV2, clearPersistentMessage) == 16, "OfxMessageSuiteV2::clearPersistentMessage");

// Every slot's return value and time argument relies on these two: a 4-byte status and an 8-byte
// time. They are checked apart because a suite stores only pointers, so a change in either type
// would move no offset above.
static_assert(sizeof(OfxStatus) == 4 && sizeof(OfxTime) == 8, "OfxStatus, OfxTime");
// Handles cross the boundary as pointer-sized values, and an out parameter such as propHandle has
// the host write eight bytes into the caller's variable.
static_assert(sizeof(OfxPropertySetHandle) == 8, "handles are pointers");
