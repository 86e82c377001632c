# The Linux binaries that other programs load into themselves run on the systems compositors support, as old as
# glibc 2.28 with GCC 8's C++ runtime (RHEL 8, the VFX Reference Platform): they carry the C++ runtime inside, hidden
# behind their export lists, and reach the C library's newer functions through the versions 2.28 has
# (LinuxFloor.cpp). scripts/check-floor holds the packaged files to it. Sanitizer builds are left as they are: their
# runtime wants the shared C++ runtime, and they never leave the build tree.
function(skarvel_linux_floor target)
  if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT SKARVEL_SANITIZE STREQUAL "")
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/LinuxFloor.cpp)
  set(wrapped exp log pow hypot dlopen dlsym dlerror dlclose pthread_create pthread_detach pthread_join pthread_once
      pthread_key_create __pthread_key_create pthread_key_delete pthread_getspecific pthread_setspecific arc4random)
  list(TRANSFORM wrapped PREPEND "LINKER:--wrap=")
  # libgcc stays shared: its static unwinder would look frames up with a function of glibc 2.35.
  target_link_options(${target} PRIVATE -static-libstdc++ ${wrapped}
                      "LINKER:--push-state,--no-as-needed" -l:libpthread.so.0 -l:libdl.so.2 "LINKER:--pop-state")
endfunction()
