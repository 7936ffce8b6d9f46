# Web page engine: libcurl transfers driven by the Qt event loop, gumbo parsing
# (in HtmlTreeBuilder.cpp only) into a small DOM of our own.
target_sources(kestrine_platform PRIVATE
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
