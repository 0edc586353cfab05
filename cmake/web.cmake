# The browser build, configured with emcmake (scripts/web-build.sh does it):
# libvireo compiled to WebAssembly, the page's module on it, and the page.
# The free system ROMs and demos come from a native build's run directory
# (VIREO_WEB_ASSETS), whose asset builder is a host program.
#
# The result is ${VIREO_WEB_SITE}: index.html, vireo.js, vireo.wasm, the
# page's scripts and style, and the free demos in roms/.
set(VIREO_WEB_ASSETS "" CACHE PATH "The run directory of a native build (its free ROMs and demos)")
set(VIREO_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page is put together")
if(NOT EXISTS "${VIREO_WEB_ASSETS}/exec.bin")
    message(FATAL_ERROR "The browser build takes the free ROMs from a native build: "
                        "-DVIREO_WEB_ASSETS=<native build>/run (found no exec.bin in '${VIREO_WEB_ASSETS}')")
endif()

# The console's failures travel as C++ exceptions inside the library:
# WebAssembly's own exception handling keeps them cheap where none is thrown.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# zlib is not at hand for WebAssembly: its interface on a decoder of our
# own stands in (the zip reader inflates with it, states take its CRC-32).
add_library(vireo_web_zlib STATIC ${CMAKE_SOURCE_DIR}/src/web/zlib/zlib_shim.cpp
            ${CMAKE_SOURCE_DIR}/src/web/zlib/inflate.cpp)
target_include_directories(vireo_web_zlib PUBLIC ${CMAKE_SOURCE_DIR}/src/web/zlib/include
                           PRIVATE ${CMAKE_SOURCE_DIR}/src/web/include)
add_library(ZLIB::ZLIB ALIAS vireo_web_zlib)

find_package(Threads REQUIRED)
find_package(FLEX REQUIRED)
find_package(BISON REQUIRED)

# The files libvireo builds in, in the run directory where it looks for
# them; copied again at every build, so a rebuilt native asset is taken.
set(web_assets exec.bin grom.bin ecs.bin game.bin game.cfg)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/run)
foreach(f ${web_assets})
    file(COPY ${VIREO_WEB_ASSETS}/${f} DESTINATION ${CMAKE_BINARY_DIR}/run)
endforeach()
list(TRANSFORM web_assets PREPEND ${VIREO_WEB_ASSETS}/ OUTPUT_VARIABLE web_asset_sources)
add_custom_target(run-dir ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_asset_sources} ${CMAKE_BINARY_DIR}/run
    COMMENT "Taking the free assets from ${VIREO_WEB_ASSETS}" VERBATIM)

# libvireo's rooms: the chips, the ground under them, the machine and the
# file readers it uses. Only the page's targets are built (web-build.sh),
# so a room's other libraries need not build here.
foreach(room registry notes fileio state periph cp1600 debugger mem bincfg icart stic ay8910 ivoice pads gfx snd
        zip core)
    if(EXISTS ${CMAKE_SOURCE_DIR}/src/${room}/CMakeLists.txt)
        add_subdirectory(src/${room})
    endif()
endforeach()
# The desktop program's entry lives beside the machine; it is not for the
# browser.
if(TARGET vireo)
    set_target_properties(vireo PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
vireo_finish_libraries()
add_subdirectory(src/web)
