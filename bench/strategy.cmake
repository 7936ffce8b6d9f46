# The search strategies simulated against the local site's rule (no HTTP): reads
# the gazetteer with the site's own code, which only this benchmark links.
add_executable(strategy_simulation strategy/StrategySimulation.cpp)
target_link_libraries(strategy_simulation PRIVATE kestrine_harvest_schedule kestrine_site)
target_compile_definitions(strategy_simulation PRIVATE KESTRINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
