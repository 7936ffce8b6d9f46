# Web page engine: libcurl transfers driven by the Qt event loop, gumbo parsing
# (in HtmlTreeBuilder.cpp only) into a small DOM of our own.
target_sources(kestrine_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CurlEventLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurlHandles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlPageParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlTreeBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarkupComplexity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageCharset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlElements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DomForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DomText.cpp
)
target_link_libraries(kestrine_platform PRIVATE PkgConfig::GUMBO CURL::libcurl)

# Fuzzing instruments the engine itself; the target lives with the engine's tests.
option(KESTRINE_FUZZ "Build the page parser fuzz target (clang only)" OFF)
if(KESTRINE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTRINE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  target_compile_options(kestrine_platform PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(kestrine_platform INTERFACE -fsanitize=address,undefined)
endif()
