// Copies a parameter label into the host's name field: at most 31 characters, always NUL-terminated.
#pragma once

#include <cstring>

template <size_t N>
void CopyParamLabel(char (&name)[N], const char* label) {
  std::strncpy(name, label, N);
  name[N - 1] = '\0';
}
