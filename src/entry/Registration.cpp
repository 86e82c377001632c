#include "entry/EffectIdentity.h"
#include "host/EntryPoints.h"

static_assert(identity::kKind == PF_PluginKind_Effect, "the effect registers as an effect");

namespace {

// The host takes its texts as unsigned bytes; ours are plain ASCII.
const A_u_char* Bytes(const char* text) { return reinterpret_cast<const A_u_char*>(text); }

}  // namespace

// The host calls this while it scans for plug-ins; the identity goes back through its callback, whose answer is ours.
PF_EXPORT A_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 callback, SPBasicSuite* /*basic*/,
                                         const char* /*hostName*/, const char* /*hostVersion*/) {
  return callback(inPtr, Bytes(identity::kName), Bytes(identity::kMatchName), Bytes(identity::kCategory),
                  Bytes(identity::kEntryPoint), identity::kKind, identity::kApiMajor, identity::kApiMinor,
                  identity::kReservedInfo, Bytes(identity::kSupportUrl));
}
