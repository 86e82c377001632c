#include "entry/Commands.h"
#include "entry/EffectIdentity.h"

// Flags the host had set stay; the same bits are set on every call.
PF_Err GlobalSetup(PF_OutData* outData) {
  outData->my_version = identity::kPackedVersion;
  outData->out_flags |= identity::kOutFlags;
  outData->out_flags2 |= identity::kOutFlags2;
  return PF_Err_NONE;
}
