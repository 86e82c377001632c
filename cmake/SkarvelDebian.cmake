# The Debian package skarvel_VERSION_ARCH.deb: the frei0r filter where ffmpeg, MLT and GStreamer look for filters
# without any variable set with the editors' descriptions of it, the OpenFX bundle where OpenFX hosts look,
# skarvel-host with the module it loads, its manual page and its bash completion, and the copyright and changelog
# that Debian asks for; lintian finds no error in it.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/src/entry/EffectIdentity.cmake)

if(TARGET skarvel_frei0r)
  install(TARGETS skarvel_frei0r LIBRARY DESTINATION lib/frei0r-1)
  include(${PROJECT_SOURCE_DIR}/editors/SkarvelEditors.cmake)
endif()
install(TARGETS skarvel-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# skarvel-host finds the module in ../lib/skarvel/ from its own folder.
install(TARGETS Skarvel LIBRARY DESTINATION lib/skarvel)
# The OpenFX bundle in /usr/OFX/Plugins/, where OpenFX hosts on Linux look without any variable set.
set(SKARVEL_OFX_INSTALLED OFX/Plugins/Skarvel.ofx.bundle/Contents)
install(TARGETS skarvel_ofx LIBRARY DESTINATION ${SKARVEL_OFX_INSTALLED}/Linux-x86-64)
install(FILES ${PROJECT_SOURCE_DIR}/ofx/Icon.png DESTINATION ${SKARVEL_OFX_INSTALLED}/Resources
  RENAME ${SKARVEL_OFX_IDENTIFIER}.png)
# lintian would warn of that folder, which the OpenFX standard names.
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME skarvel)

# The manual page compressed as Debian installs them (-n: no name or time inside, so the bytes are reproducible).
set(SKARVEL_MANPAGE ${CMAKE_BINARY_DIR}/skarvel-host.1.gz)
add_custom_command(OUTPUT ${SKARVEL_MANPAGE}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/tool/skarvel-host.1 > ${SKARVEL_MANPAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/tool/skarvel-host.1
  VERBATIM)
add_custom_target(skarvel_manpage ALL DEPENDS ${SKARVEL_MANPAGE})
install(FILES ${SKARVEL_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads a command's file by the command's name, when the command is first completed.
install(FILES ${PROJECT_SOURCE_DIR}/tool/skarvel-host.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME skarvel-host)

# What Debian asks of every package, in /usr/share/doc/skarvel/: the copyright in its machine-readable form, and the
# changelog compressed as the manual page is.
set(SKARVEL_PACKAGE_CONTACT "Tern Quay Studio <support@ternquay.example>")
set(SKARVEL_RELEASE_DATE "Thu, 24 Dec 2026 12:00:00 +0000")
set(SKARVEL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/skarvel)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(SKARVEL_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${SKARVEL_CHANGELOG}
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${SKARVEL_CHANGELOG}
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(skarvel_changelog ALL DEPENDS ${SKARVEL_CHANGELOG})
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${SKARVEL_CHANGELOG} DESTINATION ${SKARVEL_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${SKARVEL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TQ Skarvel, a lens-shaped opening, as a frei0r filter and an OpenFX plug-in")
# Wrapped by hand: dpkg shows each line as it stands, and Debian keeps them under 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The TQ Skarvel effect for ffmpeg, MLT (melt, Kdenlive, Shotcut), GStreamer\n"
  "and OpenFX hosts (Natron, Nuke, Resolve). Between two points it pushes the\n"
  "picture apart and opens a soft, lens-shaped transparent hole; one parameter\n"
  "sets how far.\n"
  "The frei0r filter skarvel.so goes into /usr/lib/frei0r-1/, where the three\n"
  "find it, and the OpenFX plug-in Skarvel.ofx.bundle into /usr/OFX/Plugins/;\n"
  "skarvel-host renders pictures and sequences with the same effect from the\n"
  "command line.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SKARVEL_SUPPORT_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# skarvel_1.6.0_amd64.deb: name, version and the architecture dpkg reports.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DropMaintainerScripts.cmake)
include(CPack)
