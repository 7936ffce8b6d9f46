# Manual pages, made at build time from each program's own --help and --version by help2man,
# in a UTF-8 locale (the programs' help names ß, ø, æ), with the sections --help has not
# (FILES, ENVIRONMENT, EXIT STATUS, EXAMPLES) from packaging/man/<program>.h2m; gzipped as
# Debian wants them, installed under share/man/man1 (and so into the package).
find_program(KESTRINE_HELP2MAN help2man)
find_program(KESTRINE_GZIP gzip)
if(NOT KESTRINE_HELP2MAN OR NOT KESTRINE_GZIP)
  message(WARNING "help2man or gzip not found: the build makes no manual pages (scripts/install-deps installs both)")
  return()
endif()

set(_man_dir ${CMAKE_BINARY_DIR}/man)
set(_man_wrapper ${CMAKE_CURRENT_LIST_DIR}/help-for-man)
set(_man_name_kestrine "build a geographic database of towns from a town-lookup site (window)")
set(_man_name_kestrine-harvest "harvest the towns of countries from a town-lookup site into country files")
set(_man_name_kestrine-site "serve the local town-lookup site from the GeoNames gazetteer")
set(_man_name_kestrine-export "export country files to one GIS dataset of points")

set(_man_pages)
foreach(_program IN LISTS KESTRINE_PROGRAMS)
  set(_others ${KESTRINE_PROGRAMS})
  list(REMOVE_ITEM _others ${_program})
  list(TRANSFORM _others APPEND "(1)")
  list(JOIN _others ", " _see_also)
  set(_include ${_man_dir}/${_program}.h2m)
  file(WRITE ${_include} "[SEE ALSO]\n${_see_also}\n")
  set(_sections ${CMAKE_CURRENT_LIST_DIR}/man/${_program}.h2m)
  set(_page ${_man_dir}/${_program}.1)
  add_custom_command(
    OUTPUT ${_page}.gz
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
            ${KESTRINE_HELP2MAN} --no-info --section=1 --name=${_man_name_${_program}} --locale=C.UTF-8
            --include=${_sections} --include=${_include} --output=${_page} "${_man_wrapper} $<TARGET_FILE:${_program}> ${PROJECT_SOURCE_DIR}/data/cities1000.txt"
    COMMAND ${KESTRINE_GZIP} -9nf ${_page}
    DEPENDS ${_program} ${_man_wrapper} ${_include} ${_sections}
    COMMENT "Writing the manual page of ${_program}"
    VERBATIM)
  list(APPEND _man_pages ${_page}.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${_man_pages})
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
