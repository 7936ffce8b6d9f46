# cmake --install lays out a self-contained program folder: the programs, the
# country file beside them, the icon and (when present) the gazetteer in data/.
# By default it goes below the user's home, so no root rights are needed:
#   <prefix>/bin/  kestrine kestrine-site kestrine-harvest kestrine-export Countries.txt kestrine.png
# and a menu entry for the user (XDG) pointing at it.
include(GNUInstallDirs)

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/kestrine" CACHE PATH "Install prefix" FORCE)
endif()

if(DEFINED ENV{XDG_DATA_HOME} AND IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
  set(_kestrine_xdg_default "$ENV{XDG_DATA_HOME}")
else()
  set(_kestrine_xdg_default "$ENV{HOME}/.local/share")
endif()
option(KESTRINE_INSTALL_MENU_ENTRY "Install a desktop entry and icon for the user's menu" ON)
set(KESTRINE_XDG_DATA_DIR "${_kestrine_xdg_default}" CACHE PATH
    "Where the desktop entry and the icon go (XDG data folder)")

install(TARGETS kestrine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES kestrine.png kestrine.svg DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/cities1000.txt DESTINATION ${CMAKE_INSTALL_BINDIR}/data OPTIONAL)

# The command-line programs are declared later in the tree; install them once
# all folders are read.
function(kestrine_install_late_programs)
  foreach(program kestrine-harvest kestrine-export)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrine_install_late_programs)

if(KESTRINE_INSTALL_MENU_ENTRY)
  install(FILES kestrine.svg DESTINATION "${KESTRINE_XDG_DATA_DIR}/icons/hicolor/scalable/apps")
  install(FILES kestrine.png DESTINATION "${KESTRINE_XDG_DATA_DIR}/icons/hicolor/128x128/apps")
  # Written at install time so that "cmake --install --prefix" points the entry at
  # the folder actually used.
  install(CODE "
    set(_program \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kestrine\")
    file(WRITE \"\$ENV{DESTDIR}${KESTRINE_XDG_DATA_DIR}/applications/kestrine.desktop\"
\"[Desktop Entry]
Type=Application
Version=1.0
Name=Kestrine
GenericName=Town database builder
Comment=Builds a geographic database of towns from a town-lookup web site
Exec=\\\"\${_program}\\\"
Icon=kestrine
Terminal=false
Categories=Education;Science;Geography;
\")
    message(STATUS \"Installing: \$ENV{DESTDIR}${KESTRINE_XDG_DATA_DIR}/applications/kestrine.desktop\")
  ")
endif()
