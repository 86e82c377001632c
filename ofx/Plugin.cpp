// The bundle's entry points: the one effect it holds, and its action dispatch. Hosts call with whatever they hold,
// so nothing thrown leaves here and unknown actions get the host's default.
#include <cstring>
#include <new>

#include "Actions.h"
#include "Describe.h"
#include "HostSuites.h"
#include "Instance.h"
#include "PluginIdentity.h"

namespace skarvelofx {

namespace {

// Runs ahead of the load action: FetchSuites asks the host stored here for its suites, so without
// it a load has nothing to fetch from.
void SetHost(OfxHost* host) { Suites().host = host; }

OfxImageEffectHandle EffectOf(const void* handle) {
  return static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
}

// The order of the tests matters. Load comes before the check on the suites because it is what
// fills them, and load and unload come before the check on effect because they concern the whole
// bundle and carry no handle. Every action below that check can count on both.
OfxStatus Dispatch(const char* action, OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs) {
  const auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };
  if (is(kOfxActionLoad)) {
    // Returning before Loaded() keeps a failed load out of the count that unloads are matched
    // against.
    if (!FetchSuites()) {
      return kOfxStatErrMissingHostFeature;
    }
    Loaded();
    return kOfxStatOK;
  }
  if (Suites().props == nullptr) {
    // Nothing but load may come before load.
    return kOfxStatFailed;
  }
  if (is(kOfxActionUnload)) {
    Unloaded();
    return kOfxStatOK;
  }
  if (effect == nullptr) {
    return kOfxStatErrBadHandle;
  }
  if (is(kOfxImageEffectActionRender)) {
    return Render(effect, inArgs);
  }
  if (is(kOfxImageEffectActionIsIdentity)) {
    return IsIdentity(effect, inArgs, outArgs);
  }
  if (is(kOfxImageEffectActionGetRegionOfDefinition)) {
    return RegionOfDefinition(effect, inArgs, outArgs);
  }
  if (is(kOfxImageEffectActionGetRegionsOfInterest)) {
    return RegionsOfInterest(effect, inArgs, outArgs);
  }
  if (is(kOfxImageEffectActionGetClipPreferences)) {
    return ClipPreferences(effect, outArgs);
  }
  if (is(kOfxActionCreateInstance)) {
    return CreateInstance(effect);
  }
  if (is(kOfxActionDestroyInstance)) {
    return DestroyInstance(effect);
  }
  if (is(kOfxActionPurgeCaches)) {
    return PurgeCaches(effect);
  }
  if (is(kOfxActionDescribe)) {
    return Describe(effect);
  }
  if (is(kOfxImageEffectActionDescribeInContext)) {
    return DescribeInContext(effect);
  }
  return kOfxStatReplyDefault;
}

OfxStatus ActionEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                      OfxPropertySetHandle outArgs) {
  // strcmp in Dispatch needs a real string, so a null action stops here.
  if (action == nullptr) {
    return kOfxStatErrUnknown;
  }
  try {
    // Memory failures, such as the std::bad_alloc TakeSlot and SharedModule can throw, get a
    // status of their own; anything else thrown is reported as fatal.
    return Dispatch(action, EffectOf(handle), inArgs, outArgs);
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (...) {
    return kOfxStatErrFatal;
  }
}

// Static, so the pointer OfxGetPlugin hands out stays good while the bundle is loaded.
OfxPlugin thePlugin = {
    kOfxImageEffectPluginApi,
    kOfxImageEffectPluginApiVersion,
    ofxidentity::kIdentifier,
    ofxidentity::kVersionMajor,
    ofxidentity::kVersionMinor,
    SetHost,
    ActionEntry,
};

}  // namespace

}  // namespace skarvelofx

// Must agree with OfxGetPlugin, which answers index 0 alone and gives null for 1 or -1.
OFX_EXPORT int OfxGetNumberOfPlugins() { return 1; }

OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &skarvelofx::thePlugin : nullptr; }
