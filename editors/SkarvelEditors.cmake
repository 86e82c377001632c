# What the video editors need beside the frei0r filter: Shotcut lists a filter only from its own QML, Kdenlive
# makes the parameters keyframable from its XML, and Pitivi shows an icon beside the element it lists anyway.
set(SKARVEL_EDITORS ${PROJECT_SOURCE_DIR}/editors)
install(FILES ${SKARVEL_EDITORS}/shotcut/meta.qml ${SKARVEL_EDITORS}/shotcut/ui.qml ${SKARVEL_EDITORS}/shotcut/vui.qml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/shotcut/qml/filters/skarvel)
install(FILES ${SKARVEL_EDITORS}/kdenlive/frei0r_skarvel.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/kdenlive/effects)

# Pitivi's icon is the effect itself over skarvel-host's grid, at the size of Pitivi's own effect icons.
set(SKARVEL_PITIVI_ICON ${CMAKE_BINARY_DIR}/frei0r-filter-skarvel.png)
add_custom_command(OUTPUT ${SKARVEL_PITIVI_ICON}
  COMMAND skarvel-host render --size 96x77 --amount 120 --threads 1 --out ${SKARVEL_PITIVI_ICON}
  DEPENDS skarvel-host Skarvel
  VERBATIM)
add_custom_target(skarvel_pitivi_icon ALL DEPENDS ${SKARVEL_PITIVI_ICON})
install(FILES ${SKARVEL_PITIVI_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/pitivi/pixmaps/effects)
