# Helpers shared by the module CMakeLists files.
#
# vireo_chip_library(NAME SOURCES... [LIBS...])  a library of the emulated console
#                                                (no SDL); part of vireo_chips
# vireo_host_library(NAME SOURCES... [LIBS...])  a host-side library (SDL and files);
#                                                part of vireo_host, skipped in chips-only builds
# vireo_add_test(NAME SOURCES... [LIBS...] [HOST]) a GoogleTest program; HOST tests
#                                                are skipped in chips-only builds
# vireo_add_bench(NAME SOURCES... [LIBS...])     a Google Benchmark program
# vireo_add_fuzzer(NAME SOURCES... [LIBS...])    a libFuzzer target

set_property(GLOBAL PROPERTY VIREO_CHIP_LIBS "")

# Sources named but not (yet) on disk are left out with a warning, so one
# module's unfinished file never stops the others from configuring.
function(vireo_existing_sources out)
    set(found "")
    foreach(s ${ARGN})
        if(IS_ABSOLUTE ${s} OR EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${s})
            list(APPEND found ${s})
        else()
            message(WARNING "vireo: ${CMAKE_CURRENT_SOURCE_DIR}/${s} does not exist; left out")
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
set_property(GLOBAL PROPERTY VIREO_HOST_LIBS "")

# A module library, listed in the global property `group`.
function(vireo_module_library group name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    vireo_existing_sources(srcs ${A_SOURCES})
    if(NOT srcs)
        return()
    endif()
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
    set_property(GLOBAL APPEND PROPERTY ${group} ${name})
endfunction()

function(vireo_chip_library name)
    vireo_module_library(VIREO_CHIP_LIBS ${name} ${ARGN})
endfunction()

function(vireo_host_library name)
    if(NOT VIREO_CHIPS_ONLY)
        vireo_module_library(VIREO_HOST_LIBS ${name} ${ARGN})
    endif()
endfunction()

# vireo_chips and vireo_host gather every module library.
function(vireo_finish_libraries)
    get_property(chips GLOBAL PROPERTY VIREO_CHIP_LIBS)
    add_library(vireo_chips INTERFACE)
    target_link_libraries(vireo_chips INTERFACE ${chips})
    if(NOT VIREO_CHIPS_ONLY)
        get_property(host GLOBAL PROPERTY VIREO_HOST_LIBS)
        add_library(vireo_host INTERFACE)
        # The front end and the machine call each other (a game load resets
        # the console, the console runs the menus), so the host libraries are
        # linked as one group in which the linker may go back and forth.
        set(group "")
        foreach(lib ${host} ${chips})
            list(APPEND group "$<TARGET_FILE:${lib}>")
        endforeach()
        target_link_libraries(vireo_host INTERFACE "-Wl,--start-group" ${group} "-Wl,--end-group"
                              ${host} vireo_chips)
    endif()
endfunction()

function(vireo_add_test name)
    cmake_parse_arguments(A "HOST" "" "SOURCES;LIBS" ${ARGN})
    if(A_HOST AND VIREO_CHIPS_ONLY)
        return()
    endif()
    vireo_existing_sources(srcs ${A_SOURCES})
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/test_env.cpp)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                          Threads::Threads)
    # A test that starts one of the built programs goes through the shell of
    # the build machine: in a cross build the program needs the same emulator
    # as the test itself, VIREO_TOOL_RUNNER (empty in a native build).
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " tool_runner)
    target_compile_definitions(${name} PRIVATE VIREO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                               VIREO_BINARY_DIR="${CMAKE_BINARY_DIR}"
                               VIREO_TOOL_RUNNER="${tool_runner}")
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

function(vireo_add_bench name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    vireo_existing_sources(srcs ${A_SOURCES})
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
    target_compile_definitions(${name} PRIVATE VIREO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                               VIREO_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

function(vireo_add_fuzzer name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt.
function(vireo_subdirectories dir)
    file(GLOB subs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
    list(SORT subs)
    foreach(s ${subs})
        if(IS_DIRECTORY ${s} AND EXISTS ${s}/CMakeLists.txt)
            add_subdirectory(${s})
        endif()
    endforeach()
endfunction()
