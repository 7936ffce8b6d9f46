# Folder utilities (mGeneral): program folder, folder clean-up, folder tree creation.
add_library(kestrine_paths STATIC ${CMAKE_CURRENT_SOURCE_DIR}/mGeneral.cpp)
target_link_libraries(kestrine_paths PUBLIC Qt6::Core kestrine_platform)
