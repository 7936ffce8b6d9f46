# Frame time of the town map with 150,000 towns (not a test; prints figures).
add_executable(town_map_bench map/TownMapBench.cpp)
target_link_libraries(town_map_bench PRIVATE kestrine_window)
