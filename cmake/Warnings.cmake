# One warning set for everything we compile.
function(skarvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wpedantic -Wconversion -Wno-sign-conversion)
  if(SKARVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
