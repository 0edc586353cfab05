# The library as it is installed: libvireo.a and libvireo.so, each holding
# every object of the console's rooms (the in-tree libvireo target links its
# rooms' own archives instead), the header and vireo.pc for pkg-config.
# Included once every room's target exists.

if(TARGET libvireo)
    vireo_library_closure(libvireo rooms)
    set(objects "")
    foreach(room ${rooms})
        # A shared library holds only position-independent code.
        set_property(TARGET ${room} PROPERTY POSITION_INDEPENDENT_CODE ON)
        list(APPEND objects $<TARGET_OBJECTS:${room}>)
    endforeach()
    set(dist ${CMAKE_BINARY_DIR}/dist)

    # Every source file of the library, one per line relative to the source
    # tree, for scripts/check-includes (the library's rooms and their rules).
    set(listing "")
    foreach(room ${rooms})
        get_target_property(room_dir ${room} SOURCE_DIR)
        get_target_property(room_sources ${room} SOURCES)
        foreach(src ${room_sources})
            if(NOT IS_ABSOLUTE ${src})
                set(src ${room_dir}/${src})
            endif()
            file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
            if(rel MATCHES "^src/")
                string(APPEND listing "${rel}\n")
            endif()
        endforeach()
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/library_sources.txt "${listing}")

    add_library(vireo_dist_static STATIC ${objects})
    set_target_properties(vireo_dist_static PROPERTIES OUTPUT_NAME vireo
                          ARCHIVE_OUTPUT_DIRECTORY ${dist} LINKER_LANGUAGE CXX)

    add_library(vireo_dist_shared SHARED ${objects})
    set_target_properties(vireo_dist_shared PROPERTIES OUTPUT_NAME vireo
                          LIBRARY_OUTPUT_DIRECTORY ${dist} LINKER_LANGUAGE CXX
                          VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    # Only the C interface leaves the shared library.
    set(exports ${CMAKE_SOURCE_DIR}/cmake/libvireo.map)
    target_link_options(vireo_dist_shared PRIVATE -Wl,--version-script=${exports})
    if(NOT VIREO_SANITIZE)
        target_link_options(vireo_dist_shared PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET vireo_dist_shared APPEND PROPERTY LINK_DEPENDS ${exports})
    set(private_libs "")
    if(TARGET ZLIB::ZLIB)
        target_link_libraries(vireo_dist_shared PRIVATE ZLIB::ZLIB)
        set(private_libs "-lz")
    endif()
    target_link_libraries(vireo_dist_shared PRIVATE Threads::Threads)

    include(GNUInstallDirs)
    set(VIREO_PC_PRIVATE_LIBS "${private_libs} -lpthread -lstdc++ -lm")
    # The prefix as seen from the installed file, so an install under any
    # --prefix or DESTDIR names its own folders.
    file(RELATIVE_PATH VIREO_PC_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
    string(REGEX REPLACE "/$" "" VIREO_PC_PREFIX "${VIREO_PC_PREFIX}")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/vireo.pc.in ${dist}/vireo.pc @ONLY)
    install(TARGETS vireo_dist_static vireo_dist_shared
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libvireo
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libvireo)
    install(FILES ${CMAKE_SOURCE_DIR}/include/vireo/vireo.h
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vireo COMPONENT libvireo)
    install(FILES ${dist}/vireo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
            COMPONENT libvireo)

    if(NOT CMAKE_CROSSCOMPILING AND NOT VIREO_SANITIZE)
        set(here ${CMAKE_SOURCE_DIR}/tests/vireo)
        add_test(NAME Vireo.InstalledLibraryBuildsAProgram
                 COMMAND sh ${here}/install_test.sh ${CMAKE_BINARY_DIR} ${here}/two_consoles.c
                         ${CMAKE_BINARY_DIR}/run/roms/balls.rom)
    endif()
endif()
