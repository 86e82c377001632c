#include "entry/Commands.h"
#include "entry/EffectIdentity.h"

PF_Err About(PF_InData* inData, PF_OutData* outData) {
  constexpr int kBufferSize = PF_MAX_EFFECT_MSG_LEN + 1;
  A_char text[kBufferSize];
  const auto sprintfCb = inData->utils->ansi.sprintf;

  // The fixed part is far shorter than the buffer; what the host left in return_msg fills up to 255 characters
  // and is read no further, whether or not it ends in a NUL.
  int used = sprintfCb(text, "%s\r%s, v%d.%d  (%s)\r%s", identity::kSuiteName, identity::kName,
                          identity::kVersionMajor, identity::kVersionMinor, identity::kPlatform,
                          identity::kDescription);
  if (used < 0 || used > PF_MAX_EFFECT_MSG_LEN) {
    used = PF_MAX_EFFECT_MSG_LEN;
    text[used] = '\0';
  }
  sprintfCb(text + used, "%.*s", static_cast<int>(PF_MAX_EFFECT_MSG_LEN - used), outData->return_msg);
  sprintfCb(outData->return_msg, "%s", text);
  return PF_Err_NONE;
}
