# The zip a user installs from: one folder "Skarvel" holding the module, the OpenFX bundle and the instructions, so
# that unzipping into the host's plug-in folder gives a folder an update replaces rather than a second copy beside
# the first.
include(${PROJECT_SOURCE_DIR}/src/entry/EffectIdentity.cmake)
set(SKARVEL_INSTALL_TXT ${CMAKE_BINARY_DIR}/INSTALL.txt)
configure_file(${CMAKE_SOURCE_DIR}/resources/INSTALL.txt.in ${SKARVEL_INSTALL_TXT} @ONLY NEWLINE_STYLE CRLF)

install(TARGETS Skarvel LIBRARY DESTINATION Skarvel COMPONENT plugin)
# The OpenFX bundle beside it, for OpenFX hosts; INSTALL.txt says where it goes.
install(TARGETS skarvel_ofx LIBRARY DESTINATION Skarvel/Skarvel.ofx.bundle/Contents/Win64 COMPONENT plugin)
install(FILES ${PROJECT_SOURCE_DIR}/ofx/Icon.png DESTINATION Skarvel/Skarvel.ofx.bundle/Contents/Resources
  RENAME ${SKARVEL_OFX_IDENTIFIER}.png COMPONENT plugin)
install(FILES ${SKARVEL_INSTALL_TXT} DESTINATION Skarvel COMPONENT plugin)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Skarvel)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Only the plug-in's component goes in, whatever else may one day carry an install rule.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};plugin;/")
include(CPack)
