# The Debian packages: "cpack" in the build folder (or scripts/package) writes
#   kestrine_<version>_<arch>.deb     the programs, menu entry, manual pages, completion
#   kestrine-data_<version>_all.deb   the gazetteer and the map outlines (install component "data")
# with the install's layout below /usr. The programs' library Depends are worked out by
# dpkg-shlibdeps; what they load or read at run time, where dpkg-shlibdeps cannot see it, is
# named below.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrine)
set(CPACK_PACKAGE_VENDOR "Orvalis Software")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it before each package's own synopsis.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvalis Software <${KESTRINE_SUPPORT_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTRINE_WEB_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs ${KESTRINE_DATA_COMPONENT})

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME kestrine)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "build a geographic database of towns from a town-lookup site\n"
    "Kestrine harvests the towns of the countries you tick from a town-lookup\n"
    "web site's search form and writes one text file per country in a line\n"
    "template of your choice. It comes as a desktop window with a results list\n"
    "and a map, a command-line twin (kestrine-harvest), an export to GIS formats\n"
    "(kestrine-export) and a local town-lookup site (kestrine-site) that serves\n"
    "the GeoNames gazetteer of kestrine-data.")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins (xcb, wayland) at run time, and kestrine-site reads the
# country names of iso-codes: dpkg-shlibdeps sees neither.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS
    "qt6-qpa-plugins, iso-codes, kestrine-data (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME kestrine-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DATA_DESCRIPTION
    "gazetteer and map outlines for Kestrine\n"
    "The GeoNames cities1000 gazetteer (the towns of more than 1000\n"
    "inhabitants), which kestrine-site serves as a local town-lookup site, and\n"
    "the Natural Earth country outlines of the window's map.")
foreach(_component PROGRAMS DATA)
  string(REPLACE ";" "" CPACK_DEBIAN_${_component}_DESCRIPTION "${CPACK_DEBIAN_${_component}_DESCRIPTION}")
endforeach()

# Installed as "cmake --install --prefix /usr" would, staged through DESTDIR, so that the
# menu entry written at install time points at /usr/bin/kestrine.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped as Debian strips (no compiler identification left in .comment), by a script that
# runs on the staged files; CPack's own stripping keeps those sections.
set(CPACK_STRIP_FILES OFF)
find_program(KESTRINE_STRIP NAMES ${CMAKE_STRIP} strip)
configure_file(${CMAKE_CURRENT_LIST_DIR}/StripPrograms.cmake.in ${CMAKE_BINARY_DIR}/packaging/StripPrograms.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/packaging/StripPrograms.cmake)

# Debian wants the copyright and, for a package without a Debian revision, the changelog as
# changelog.gz in each package's doc folder. The date follows SOURCE_DATE_EPOCH when set.
string(TIMESTAMP KESTRINE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_changelogs)
foreach(_package kestrine kestrine-data)
  set(KESTRINE_PACKAGE ${_package})
  set(_changelog ${CMAKE_BINARY_DIR}/packaging/${_package}/changelog)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${_changelog} @ONLY)
  add_custom_command(
    OUTPUT ${_changelog}.gz
    COMMAND gzip -9nfk ${_changelog}
    DEPENDS ${_changelog}
    VERBATIM)
  list(APPEND _changelogs ${_changelog}.gz)
endforeach()
add_custom_target(kestrine_changelog ALL DEPENDS ${_changelogs})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/kestrine/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrine)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/kestrine-data/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrine-data COMPONENT ${KESTRINE_DATA_COMPONENT})

include(CPack)
cpack_add_component(programs DISPLAY_NAME "Kestrine programs")
cpack_add_component(${KESTRINE_DATA_COMPONENT} DISPLAY_NAME "Kestrine data")

# What the packages hold, for scripts/package, which builds only these before cpack.
add_custom_target(package_contents)
add_dependencies(package_contents programs kestrine_changelog)
if(TARGET manpages)
  add_dependencies(package_contents manpages)
endif()
