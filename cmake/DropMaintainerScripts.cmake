# Run by cpack after it has built the Debian package (CPACK_POST_BUILD_SCRIPTS). CPack gives a package postinst and
# postrm scripts that run ldconfig whenever a shared object lies in a folder below /usr/lib, though ldconfig reads
# neither lib/frei0r-1 nor lib/skarvel and nothing there has a soname to cache; the package is built again without
# them, its files and their modes as they were.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
