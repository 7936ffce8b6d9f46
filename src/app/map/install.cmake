# The map's country outlines (fetched by scripts/install-deps into data/) go to
# the installed share folder, where the map looks for them beside bin/.
foreach(_outline countries-50m.json countries-110m.json)
  install(FILES ${CMAKE_SOURCE_DIR}/data/${_outline} DESTINATION ${KESTRINE_INSTALL_DATA_DIR}
          COMPONENT ${KESTRINE_DATA_COMPONENT} OPTIONAL)
endforeach()
