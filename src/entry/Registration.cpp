#include "entry/EffectIdentity.h"
#include "host/EntryPoints.h"

static_assert(identity::kKind == PF_PluginKind_Effect, "the effect registers as an effect");

// The host calls this while it scans for plug-ins; the identity goes back through its callback, whose answer is ours.
PF_EXPORT PF_Err PluginDataEntryFunction2(void* inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
                                          const SPBasicSuite* /*inSPBasicSuitePtr*/, const char* /*inHostName*/,
                                          const char* /*inHostVersion*/) {
  return inPluginDataCallBackPtr(inPtr, identity::kName, identity::kMatchName, identity::kCategory,
                                 identity::kEntryPoint, identity::kKind, identity::kApiMajor, identity::kApiMinor,
                                 identity::kReservedInfo, identity::kSupportUrl);
}
