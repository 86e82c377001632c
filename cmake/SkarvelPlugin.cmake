# Makes an effect module from an object library: no prefix, the host's suffix, and nothing exported but the entry
# points named in the export list.
function(skarvel_add_plugin target objects)
  add_library(${target} MODULE $<TARGET_OBJECTS:${objects}>)
  if(SKARVEL_SANITIZE STREQUAL "address")
    # The effect's own code is held to every integer conversion check, sign changes included.
    target_compile_options(${objects} PRIVATE -fsanitize=implicit-conversion)
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME Skarvel)
  if(WIN32)
    set_target_properties(${target} PROPERTIES SUFFIX ".aex")
    # The module must run on a bare Windows: the C++ runtime goes inside it.
    # Only the functions marked for export leave it, and the shipped file carries no debug information.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--exclude-all-symbols -s)
  else()
    set_target_properties(${target} PROPERTIES SUFFIX ".so")
    target_link_options(${target} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/exports.map)
    # The effect calls nothing of libc, so --as-needed (gcc's default here) would leave it out; it is named all the
    # same, as Debian asks of every shared object. It costs nothing: the C++ runtime the module needs loads it anyway.
    target_link_options(${target} PRIVATE -Wl,--push-state,--no-as-needed,-lc,--pop-state)
    if(SKARVEL_SANITIZE STREQUAL "")
      # Sanitizer builds leave the runtime's symbols to the executable that loads the module.
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/exports.map)
  endif()
endfunction()
