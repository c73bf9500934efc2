# Main window: opening a generated JAM area through the window (flat and tree), the area list.
add_executable(bench_mainwin ${CMAKE_CURRENT_LIST_DIR}/bench_mainwin.cpp)
target_link_libraries(bench_mainwin PRIVATE vlr_mainwin benchmark::benchmark)
# The base generator shared with the tests.
target_include_directories(bench_mainwin PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
