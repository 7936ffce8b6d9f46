# HTTP transfer component: one GET on the Qt event loop, reporting its states.
target_sources(kestrine_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/HttpTransfer.cpp
                                         ${CMAKE_CURRENT_SOURCE_DIR}/HttpTransfer.h)
target_link_libraries(kestrine_platform PUBLIC CURL::libcurl)
