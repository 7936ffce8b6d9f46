# Installs the build with HOME pointing at an empty folder, once staged through DESTDIR
# and once straight into a prefix, and checks the layout: programs and country file in
# the program folder, links in bin/, the gazetteer in its data folder (not among the
# output files), the menu entry and icons below the prefix, and nothing written anywhere
# else in reach (HOME stays empty, the scratch folder holds only the two installs).
# Run with -DBUILD_DIR= -DSOURCE_DIR= -DOUT=<scratch folder> -DGUI= -DMENU= and the
# install folders -DBIN_DIR= -DPROGRAM_DIR= -DDATA_DIR= -DSHARE_DIR= (relative to the prefix).
file(REMOVE_RECURSE "${OUT}")
set(home "${OUT}/home")
file(MAKE_DIRECTORY "${home}")
set(env ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME --unset=XDG_CACHE_HOME
        "HOME=${home}")

function(fail message)
  message(FATAL_ERROR "${message}")
endfunction()

function(install_into prefix destdir)
  execute_process(COMMAND ${env} "DESTDIR=${destdir}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    fail("cmake --install --prefix ${prefix} (DESTDIR '${destdir}') failed:\n${output}")
  endif()
endfunction()

# Checks the tree at <root> that an install with <prefix> laid out.
function(check_layout root prefix)
  set(programs kestrine-harvest kestrine-site kestrine-export)
  if(GUI)
    list(APPEND programs kestrine)
  endif()
  set(folder "${root}/${PROGRAM_DIR}")
  foreach(file ${programs} Countries.txt)
    if(NOT EXISTS "${folder}/${file}")
      fail("missing from the program folder ${folder}: ${file}")
    endif()
  endforeach()
  foreach(program ${programs})
    set(link "${root}/${BIN_DIR}/${program}")
    file(REAL_PATH "${link}" target)
    file(REAL_PATH "${folder}/${program}" expected)
    if(NOT IS_SYMLINK "${link}" OR NOT target STREQUAL expected)
      fail("${link} is not a link to ${folder}/${program}")
    endif()
  endforeach()
  if(EXISTS "${folder}/data")
    fail("the install put a data/ folder (the default output folder) into ${folder}")
  endif()
  if(EXISTS "${SOURCE_DIR}/data/cities1000.txt" AND NOT EXISTS "${root}/${DATA_DIR}/cities1000.txt")
    fail("the gazetteer is not in ${root}/${DATA_DIR}")
  endif()
  if(NOT EXISTS "${root}/${DATA_DIR}/admin1CodesASCII.txt")
    fail("the site's region names are not in ${root}/${DATA_DIR}")
  endif()

  if(NOT GUI OR NOT MENU)
    return()
  endif()
  set(entry "${root}/${SHARE_DIR}/applications/kestrine.desktop")
  if(NOT EXISTS "${entry}")
    fail("no desktop entry at ${entry}")
  endif()
  file(READ "${entry}" text)
  if(NOT text MATCHES "\nExec=\"${prefix}/${BIN_DIR}/kestrine\"\n")
    fail("the desktop entry does not start ${prefix}/${BIN_DIR}/kestrine:\n${text}")
  endif()
  foreach(icon scalable/apps/kestrine.svg 128x128/apps/kestrine.png)
    if(NOT EXISTS "${root}/${SHARE_DIR}/icons/hicolor/${icon}")
      fail("menu icon missing: ${root}/${SHARE_DIR}/icons/hicolor/${icon}")
    endif()
  endforeach()
endfunction()

# Staged: everything lands below DESTDIR, nothing at the prefix itself.
set(staged_prefix "${OUT}/staged-prefix")
install_into("${staged_prefix}" "${OUT}/stage")
check_layout("${OUT}/stage${staged_prefix}" "${staged_prefix}")
if(EXISTS "${staged_prefix}")
  fail("an install with DESTDIR wrote to the prefix ${staged_prefix} itself")
endif()

# Straight into a prefix.
set(prefix "${OUT}/prefix")
install_into("${prefix}" "")
check_layout("${prefix}" "${prefix}")

# The installed local site takes the installed gazetteer by default (its --help names
# the default); a stand-in file will do when the checkout has none.
set(gazetteer "${prefix}/${DATA_DIR}/cities1000.txt")
if(NOT EXISTS "${gazetteer}")
  file(WRITE "${gazetteer}" "")
endif()
execute_process(COMMAND ${env} "${prefix}/${BIN_DIR}/kestrine-site" --help
                RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE help)
string(FIND "${help}" "\nWithout --data it serves ${gazetteer}.\n" found)
if(NOT result EQUAL 0 OR found EQUAL -1)
  fail("the installed kestrine-site does not default to ${gazetteer}:\n${help}")
endif()
string(FIND "${help}" "\nRegion names come from ${prefix}/${DATA_DIR}/admin1CodesASCII.txt\n" found)
if(found EQUAL -1)
  fail("the installed kestrine-site does not read the installed region names:\n${help}")
endif()

file(GLOB leftovers RELATIVE "${home}" "${home}/*" "${home}/.*")
if(leftovers)
  fail("the install wrote into HOME: ${leftovers}")
endif()
file(GLOB scratch RELATIVE "${OUT}" "${OUT}/*" "${OUT}/.*")
list(SORT scratch)
if(NOT scratch STREQUAL "home;prefix;stage")
  fail("the install wrote outside its prefix: ${OUT} holds ${scratch}")
endif()
message(STATUS "install layout as expected in ${prefix}")
