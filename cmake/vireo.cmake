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
# vireo_library_closure(ROOT OUT)                the static and object libraries under ROOT

set_property(GLOBAL PROPERTY VIREO_CHIP_LIBS "")
set_property(GLOBAL PROPERTY VIREO_HOST_LIBS "")

# A room's public headers live in its include/ folder, under the room's own
# name (src/stic/include/stic/stic.h, included as "stic/stic.h"); a target
# that links one of the room's libraries sees them, and nothing else of the
# room. The headers beside the room's sources are its own: its files include
# them by their plain name.
function(vireo_room_includes name)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
endfunction()

# A module library, listed in the global property `group`.
function(vireo_module_library group name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
    vireo_room_includes(${name})
    set_property(GLOBAL APPEND PROPERTY ${group} ${name})
endfunction()

function(vireo_chip_library name)
    vireo_module_library(VIREO_CHIP_LIBS ${name} ${ARGN})
endfunction()

# The browser build has no SDL: host libraries on SDL are left out of it.
function(vireo_host_library name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    if(VIREO_CHIPS_ONLY OR (EMSCRIPTEN AND "SDL::SDL" IN_LIST A_LIBS))
        return()
    endif()
    vireo_module_library(VIREO_HOST_LIBS ${name} ${ARGN})
endfunction()

# vireo_chips and vireo_host gather every module library. Each library names
# the ones it uses and the libraries form a DAG, so the linker needs no group.
function(vireo_finish_libraries)
    get_property(chips GLOBAL PROPERTY VIREO_CHIP_LIBS)
    add_library(vireo_chips INTERFACE)
    target_link_libraries(vireo_chips INTERFACE ${chips})
    if(NOT VIREO_CHIPS_ONLY)
        get_property(host GLOBAL PROPERTY VIREO_HOST_LIBS)
        add_library(vireo_host INTERFACE)
        target_link_libraries(vireo_host INTERFACE ${host} vireo_chips)
    endif()
endfunction()

function(vireo_add_test name)
    cmake_parse_arguments(A "HOST" "" "SOURCES;LIBS" ${ARGN})
    if(A_HOST AND VIREO_CHIPS_ONLY)
        return()
    endif()
    add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_env.cpp)
    target_link_libraries(${name} PRIVATE ${A_LIBS} vireo_notes GTest::gtest GTest::gmock
                          GTest::gtest_main Threads::Threads)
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
    add_executable(${name} ${A_SOURCES})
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

# vireo_library_closure(ROOT OUT): the libraries of our own under ROOT, every
# static or object library it links, directly or not (ROOT itself included).
function(vireo_library_closure root out)
    set(pending ${root})
    set(seen "")
    set(found "")
    while(pending)
        list(POP_FRONT pending lib)
        if(NOT TARGET ${lib} OR lib IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(type ${lib} TYPE)
        if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
            list(APPEND found ${lib})
        endif()
        foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(deps ${lib} ${prop})
            if(deps)
                list(APPEND pending ${deps})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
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
