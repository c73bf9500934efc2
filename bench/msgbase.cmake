# *.MSG netmail folder: opening and reading every header.
add_executable(bench_msgbase ${CMAKE_CURRENT_LIST_DIR}/bench_msgbase.cpp)
target_link_libraries(bench_msgbase PRIVATE vlr_bases benchmark::benchmark Qt6::Core)
