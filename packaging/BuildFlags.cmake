# Debian's build flags (dpkg-buildflags with every hardening feature: stack protector,
# fortified functions, read-only relocations, immediate binding), so that the programs in
# the package are built as the distribution builds its own. Optimisation and debug info stay
# with the build type; Debug builds and sanitizer builds go without (fortify needs
# optimisation, and the sanitizers bring their own checks). DEB_BUILD_MAINT_OPTIONS and the
# DEB_*FLAGS_* variables of the environment are honoured as dpkg-buildflags honours them.
option(KESTRINE_DPKG_BUILDFLAGS "Compile and link with Debian's build flags (dpkg-buildflags)" ON)
find_program(KESTRINE_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
if(NOT KESTRINE_DPKG_BUILDFLAGS OR KESTRINE_ASAN)
  return()
endif()
if(NOT KESTRINE_DPKG_BUILDFLAGS_PROGRAM)
  message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
  return()
endif()

set(_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
if(_maint_options STREQUAL "")
  set(_maint_options "hardening=+all")
endif()
function(_kestrine_dpkg_flags kind out_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${_maint_options}"
                          ${KESTRINE_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed; configure with -DKESTRINE_DPKG_BUILDFLAGS=OFF")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The build type chooses optimisation and debug info; the prefix map names the folder
  # dpkg-buildflags ran in, not the sources.
  list(FILTER flags EXCLUDE REGEX "^-(g[0-9]*|O[0-3sgz]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  set(${out_var} ${flags} PARENT_SCOPE)
endfunction()

_kestrine_dpkg_flags(CPPFLAGS _cppflags)
_kestrine_dpkg_flags(CXXFLAGS _cxxflags)
_kestrine_dpkg_flags(LDFLAGS _ldflags)
set(KESTRINE_HARDENING_COMPILE_FLAGS ${_cppflags} ${_cxxflags})
set(KESTRINE_HARDENING_LINK_FLAGS ${_ldflags})
foreach(_flag IN LISTS KESTRINE_HARDENING_COMPILE_FLAGS)
  add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:${_flag}>")
endforeach()
foreach(_flag IN LISTS KESTRINE_HARDENING_LINK_FLAGS)
  add_link_options("$<$<NOT:$<CONFIG:Debug>>:${_flag}>")
endforeach()
message(STATUS "Debian build flags (${_maint_options}): ${KESTRINE_HARDENING_COMPILE_FLAGS} ${KESTRINE_HARDENING_LINK_FLAGS}")
