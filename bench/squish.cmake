# Squish bases of 1,000 to 100,000 messages: open, every header, one text, one write.
add_executable(bench_squish ${CMAKE_CURRENT_LIST_DIR}/bench_squish.cpp)
target_link_libraries(bench_squish PRIVATE vlr_bases benchmark::benchmark)
