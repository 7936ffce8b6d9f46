# The Debian package: "cpack" in the build folder (or scripts/package) writes
# kestrine_<version>_<arch>.deb with the install's layout below /usr. Its Depends are
# worked out from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrine)
set(CPACK_PACKAGE_VENDOR "Orvalis Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build a geographic database of towns from a town-lookup site")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrine harvests the towns of the countries you tick from a town-lookup\n"
    "web site's search form and writes one text file per country in a line\n"
    "template of your choice. It comes as a desktop window with a results list\n"
    "and a map, a command-line twin (kestrine-harvest), an export to GIS formats\n"
    "(kestrine-export) and a local town-lookup site (kestrine-site) that serves\n"
    "the bundled GeoNames gazetteer.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvalis Software <${KESTRINE_SUPPORT_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTRINE_WEB_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins (xcb, wayland) at run time, where dpkg-shlibdeps cannot see
# them; without them the window cannot open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# Installed as "cmake --install --prefix /usr" would, staged through DESTDIR, so that the
# menu entry written at install time points at /usr/bin/kestrine.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian wants the copyright and, for a package without a Debian revision, the changelog as
# changelog.gz in the package's doc folder. The date follows SOURCE_DATE_EPOCH when set.
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kestrine)
string(TIMESTAMP KESTRINE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nfk ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(kestrine_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${_doc_dir})

include(CPack)

# What the package holds, for scripts/package, which builds only these before cpack.
add_custom_target(package_contents)
add_dependencies(package_contents programs kestrine_changelog)
if(TARGET manpages)
  add_dependencies(package_contents manpages)
endif()
