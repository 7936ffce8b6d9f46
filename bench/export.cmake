# The export of a whole world's harvest to every GIS format (plain program:
# one run takes seconds).
if(TARGET kestrine_export AND TARGET kestrine_site)
  add_executable(export_bench export/ExportBench.cpp)
  target_link_libraries(export_bench PRIVATE kestrine_export kestrine_site)
  target_compile_definitions(export_bench PRIVATE KESTRINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
