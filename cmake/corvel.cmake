# Helpers shared by the source, test and benchmark trees.

set(CORVEL_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# corvel_static_library(<target> DIRS <dir>... [EXCLUDE <regex>...] [LINK <lib>...])
# Collects every .cpp/.h under the given folders of src/ (recursively) into one static library.
function(corvel_static_library target)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LINK" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h ${CMAKE_SOURCE_DIR}/src/${dir}/*.qrc)
        list(APPEND sources ${found})
    endforeach()
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    if(NOT sources)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
        file(WRITE ${stub} "namespace corvel {}\n")
        list(APPEND sources ${stub})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${CORVEL_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
endfunction()

# Tests that start the fake Odoo server each get a network namespace of their own where this account may make one
# (root, as CI runs); elsewhere they take turns on the one port through a ctest resource lock.
if(NOT DEFINED CORVEL_PRIVATE_NETWORK)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/private-net true RESULT_VARIABLE corvel_netns_result
        OUTPUT_QUIET ERROR_QUIET)
    if(corvel_netns_result EQUAL 0)
        set(corvel_netns_default ON)
    else()
        set(corvel_netns_default OFF)
    endif()
    set(CORVEL_PRIVATE_NETWORK ${corvel_netns_default} CACHE BOOL
        "Run the tests that bind port 443 each in a network namespace of its own, side by side")
endif()
set(CORVEL_TIME_LIMITS ${CMAKE_SOURCE_DIR}/tests/time_limits.txt)
configure_file(${CMAKE_SOURCE_DIR}/cmake/apply_time_limits.cmake ${CMAKE_BINARY_DIR}/apply_time_limits.cmake @ONLY)

# corvel_add_tests(<name> [LINK <lib>...] [TZ <zone>] [RESOURCE_LOCK <lock>] [SOURCES <extra>...])
# Builds every *_test.cpp of the calling folder into one GoogleTest executable registered with ctest.
function(corvel_add_tests name)
    cmake_parse_arguments(ARG "" "TZ;RESOURCE_LOCK;TIMEOUT" "LINK;SOURCES" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    set(target ${name}_tests)
    add_executable(${target} ${tests} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${CORVEL_WARNINGS})
    target_link_libraries(${target} PRIVATE corvel_test_support ${ARG_LINK})
    if(NOT ARG_TZ)
        set(ARG_TZ "Europe/Paris")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(props ENVIRONMENT "TZ=${ARG_TZ};QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" TIMEOUT ${ARG_TIMEOUT})
    if(ARG_RESOURCE_LOCK STREQUAL "port443" AND CORVEL_PRIVATE_NETWORK)
        # Each test (and the listing of its cases) in a network namespace of its own: the port is its own there.
        set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/private-net)
    elseif(ARG_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
    # Each case's own limit, from what it costs on a busy machine of two cores (tests/time_limits.txt).
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/apply_time_limits.cmake)
endfunction()

# corvel_add_bench(<name> SOURCES <src>... [LINK <lib>...])
function(corvel_add_bench name)
    cmake_parse_arguments(ARG "" "" "LINK;SOURCES" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_compile_options(bench_${name} PRIVATE ${CORVEL_WARNINGS})
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARG_LINK})
endfunction()
