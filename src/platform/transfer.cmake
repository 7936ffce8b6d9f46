# HTTP transfer component: one GET on a worker thread, states delivered to the UI thread.
target_sources(kestrine_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/HttpTransfer.cpp
                                         ${CMAKE_CURRENT_SOURCE_DIR}/HttpTransfer.h)
target_link_libraries(kestrine_platform PUBLIC CURL::libcurl)
