# Registry access class over its SQLite store, and the settings store on top of it.
add_library(kestrine_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RegValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SqliteConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp)
target_link_libraries(kestrine_settings PUBLIC Qt6::Core PRIVATE PkgConfig::SQLITE3)
