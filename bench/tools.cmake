# Search and UU scan over JAM areas written by the program's writer.
if(TARGET vlr_tools)
    add_executable(bench_tools ${CMAKE_CURRENT_LIST_DIR}/bench_tools.cpp)
    target_link_libraries(bench_tools PRIVATE vlr_tools benchmark::benchmark)
endif()
