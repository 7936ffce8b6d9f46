# The window's responsiveness during a harvest (not a test; prints figures).
add_executable(window_run_bench window/WindowRunBench.cpp)
target_link_libraries(window_run_bench PRIVATE kestrine_window)
