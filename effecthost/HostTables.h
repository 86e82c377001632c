// The host's callback tables, whole: the slots the module uses lead to the stand-in host, every other slot refuses.
#pragma once

#include "host/Callbacks.h"

namespace effecthost {

void FillInteractCallbacks(PF_InteractCallbacks* inter);
void FillUtilCallbacks(PF_UtilCallbacks* utils);

}  // namespace effecthost
