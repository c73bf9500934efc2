# Copying and moving a message into a large JAM area, beside a new message saved there.
add_executable(bench_movecopy ${CMAKE_CURRENT_LIST_DIR}/bench_movecopy.cpp)
target_link_libraries(bench_movecopy PRIVATE vlr_viewer benchmark::benchmark)
# The base generator shared with the tests.
target_include_directories(bench_movecopy PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
