# Echo-area reader: parsing an HPT configuration of 5,000 areas spread over include files.
add_executable(bench_tosscfg ${CMAKE_CURRENT_LIST_DIR}/bench_tosscfg.cpp)
target_link_libraries(bench_tosscfg PRIVATE tosscfg_core vlr_core benchmark::benchmark Qt6::Widgets)
