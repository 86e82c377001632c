// The host's error codes by name, for messages: "PF_Err_BAD_CALLBACK_PARAM (516)".
#pragma once

#include <string>

#include "host/HostBasics.h"

namespace effecthost {

std::string DescribeError(PF_Err err);

}  // namespace effecthost
