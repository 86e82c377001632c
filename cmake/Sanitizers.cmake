# Sanitizer builds (clang). Everything is compiled with the same flags, the module included: the module is
# dlopen'ed by the test programs, so the sanitizer runtime lives in the executables and the module's references to
# it are resolved from there.
#   SKARVEL_SANITIZE=address   ASan + UBSan, halting on the first report
#   SKARVEL_SANITIZE=thread    TSan
#   SKARVEL_FUZZ=ON            also builds the libFuzzer targets (with SKARVEL_SANITIZE=address); see tests/fuzz
set(SKARVEL_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
option(SKARVEL_FUZZ "Build the libFuzzer targets" OFF)

if(SKARVEL_SANITIZE STREQUAL "")
  if(SKARVEL_FUZZ)
    message(FATAL_ERROR "SKARVEL_FUZZ needs SKARVEL_SANITIZE=address")
  endif()
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "Sanitizer builds use clang (got ${CMAKE_CXX_COMPILER_ID})")
endif()

if(SKARVEL_SANITIZE STREQUAL "address")
  # UBSan's default set plus the checks that catch this code's real risks: a double out of range converted to
  # 16.16 or to a channel, and integer conversions that silently drop bits. Sign changes are left out: the host's
  # types mix signed and unsigned on purpose.
  set(skarvel_sanitizers address,undefined,float-cast-overflow,implicit-integer-truncation,local-bounds)
elseif(SKARVEL_SANITIZE STREQUAL "thread")
  set(skarvel_sanitizers thread)
  if(SKARVEL_FUZZ)
    message(FATAL_ERROR "SKARVEL_FUZZ needs SKARVEL_SANITIZE=address")
  endif()
else()
  message(FATAL_ERROR "SKARVEL_SANITIZE must be address or thread, not '${SKARVEL_SANITIZE}'")
endif()

add_compile_options(-fsanitize=${skarvel_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=${skarvel_sanitizers})
# The executables export the runtime's entry points (and libFuzzer's coverage hooks) to the dlopen'ed module.
set(CMAKE_ENABLE_EXPORTS ON)
