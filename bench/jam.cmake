# JAM base: opening, header reads, text read and one write over generated bases.
add_executable(bench_jam ${CMAKE_CURRENT_LIST_DIR}/bench_jam.cpp)
target_link_libraries(bench_jam PRIVATE vlr_bases benchmark::benchmark)
# The base generator shared with the tests.
target_include_directories(bench_jam PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
