# cmake --install writes only below its prefix (default ~/.local, so no root rights are
# needed; DESTDIR is honoured):
#   <prefix>/lib/kestrine/   the program folder: kestrine, kestrine-harvest, kestrine-site, kestrine-export and
#                            Countries.txt side by side (the window's default output folder is
#                            its data/ subfolder)
#   <prefix>/bin/            links to the programs
#   <prefix>/share/kestrine/ the gazetteer of the local site (when data/ holds it) with its region
#                            names, and the map outlines (when data/ holds them)
#   <prefix>/share/applications, <prefix>/share/icons/hicolor/...  menu entry and icons
# The default prefix and the folder variables are set in the top-level CMakeLists.txt.

set(_programs ${KESTRINE_PROGRAMS})
install(TARGETS ${_programs} RUNTIME DESTINATION ${KESTRINE_INSTALL_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/Countries.txt DESTINATION ${KESTRINE_INSTALL_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/cities1000.txt DESTINATION ${KESTRINE_INSTALL_DATA_DIR} OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/tools/data/admin1CodesASCII.txt DESTINATION ${KESTRINE_INSTALL_DATA_DIR})

# The programs find the program folder through the link's target, so links will do.
file(RELATIVE_PATH _link_target "/${CMAKE_INSTALL_BINDIR}" "/${KESTRINE_INSTALL_PROGRAM_DIR}")
foreach(_program IN LISTS _programs)
  install(CODE "
    set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${_program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Installing: \${_link}\")
    file(CREATE_LINK \"${_link_target}/${_program}\" \"\${_link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_link}\")
  ")
endforeach()

if(KESTRINE_INSTALL_MENU_ENTRY AND TARGET kestrine)
  set(_icons ${CMAKE_CURRENT_LIST_DIR})
  install(FILES ${_icons}/kestrine.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${_icons}/kestrine.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
  # Written at install time so that "cmake --install --prefix" points the entry at the
  # prefix actually used (without DESTDIR, which is only a staging folder).
  install(CODE "
    set(_entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/kestrine.desktop\")
    message(STATUS \"Installing: \${_entry}\")
    file(WRITE \"\${_entry}\"
\"[Desktop Entry]
Type=Application
Version=1.0
Name=Kestrine
GenericName=Town database builder
Comment=Builds a geographic database of towns from a town-lookup web site
Exec=\\\"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kestrine\\\"
Icon=kestrine
Terminal=false
Categories=Education;Science;Geography;
Keywords=towns;gazetteer;GeoNames;harvest;GIS;
\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_entry}\")
  ")
endif()
