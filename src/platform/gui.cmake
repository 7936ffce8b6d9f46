# Stand-ins that need widgets, kept apart so that the logic links Qt Core only.
add_library(kestrine_platform_gui STATIC ${CMAKE_CURRENT_LIST_DIR}/WindowsXPC.cpp)
target_link_libraries(kestrine_platform_gui PUBLIC Qt6::Widgets)
