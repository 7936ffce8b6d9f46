# A small program the tests run as separate processes: two writers at once, and a user
# without rights on the store.
add_executable(kestrine_registry_probe ${CMAKE_CURRENT_LIST_DIR}/RegistryProbeMain.cpp)
target_link_libraries(kestrine_registry_probe PRIVATE kestrine_settings)

add_executable(kestrine_settings_tests
  ${CMAKE_CURRENT_LIST_DIR}/RegistryValueTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryErrorTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryKeysTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistrySharedStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStoreTest.cpp)
target_link_libraries(kestrine_settings_tests PRIVATE kestrine_settings PkgConfig::SQLITE3 GTest::gtest_main)
target_compile_definitions(kestrine_settings_tests PRIVATE
  KESTRINE_REGISTRY_PROBE="$<TARGET_FILE:kestrine_registry_probe>")
add_dependencies(kestrine_settings_tests kestrine_registry_probe)
gtest_discover_tests(kestrine_settings_tests DISCOVERY_TIMEOUT 60)
