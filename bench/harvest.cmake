# Harvest benchmarks: the results list at 150,000 rows (Google Benchmark), and a
# harvest next to a raw libcurl fetch of the same requests (bench/harvest/compare-with-raw-fetch).
find_package(benchmark REQUIRED)
add_executable(harvest_results_model_bench harvest/ResultsModelBench.cpp)
target_link_libraries(harvest_results_model_bench PRIVATE kestrine_harvest_rules benchmark::benchmark)

add_executable(harvest_run_bench harvest/RunBench.cpp)
target_link_libraries(harvest_run_bench PRIVATE kestrine_harvest)

add_executable(harvest_raw_fetch harvest/RawFetch.cpp)
target_link_libraries(harvest_raw_fetch PRIVATE CURL::libcurl)

# What the country files cost one search (lines and journal).
add_executable(harvest_country_output_bench harvest/CountryOutputBench.cpp)
target_link_libraries(harvest_country_output_bench PRIVATE kestrine_harvest_rules benchmark::benchmark)
