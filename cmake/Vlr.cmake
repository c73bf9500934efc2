include_guard(GLOBAL)

# Adds a folder when it has a CMakeLists.txt, so work can land folder by folder.
function(vlr_add_optional_subdirectory dir)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endfunction()

# A library loaded by name at run time (an in-process server): no "lib" prefix,
# so the file name without ".so" is its ProgID prefix. PLUGIN puts it into bin/Plugins.
function(vlr_add_com_library name)
    cmake_parse_arguments(ARG "PLUGIN" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(ARG_PLUGIN)
        set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${VLR_BIN_DIR}/Plugins)
    endif()
    # Static archives stay private to the library: it keeps its own copy of the core code.
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# One GoogleTest executable per source folder; each test runs in its own process
# under the offscreen platform with its own temporary registry; the test main
# (tests/common) sets the environment. ALONE is a GoogleTest filter of the
# tests that run with nothing else beside them: those that time the program's
# keys (against a bare Qt program, or against a bound), which a loaded machine
# delays or an input method then drops or reorders in a bare program too.
# Tests under Orca ("*.Orca*") always run alone: Orca does not start while
# another Orca of the same user runs.
function(vlr_add_test name)
    cmake_parse_arguments(ARG "" "ALONE" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE vlr_testmain ${ARG_LIBS} GTest::gtest GTest::gmock)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    include(GoogleTest)
    set(_discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(_alone "*.Orca*")
    if(ARG_ALONE)
        set(_alone "${ARG_ALONE}:${_alone}")
    endif()
    gtest_discover_tests(${name} ${_discovery} TEST_FILTER "-${_alone}" PROPERTIES TIMEOUT 300)
    gtest_discover_tests(${name} ${_discovery} TEST_FILTER "${_alone}" PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endfunction()
