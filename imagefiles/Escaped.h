// Text from outside the tool (file contents, option values, file names) as messages quote it: a crafted file must
// not be able to send escape sequences to the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace skarveltool {

// Bytes below 0x20, 0x7F, the C1 controls (U+0080..U+009F) and every byte that is not part of valid UTF-8 become
// \xHH (two upper-case hex digits); other UTF-8 passes through. A backslash followed by 'x' becomes \x5C, so every
// "\x" in the result starts an escape and the original bytes can be told apart from one.
std::string Escaped(std::string_view text);

}  // namespace skarveltool
