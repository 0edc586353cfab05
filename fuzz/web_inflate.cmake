# The browser build's inflate against zlib's on the same bytes.
vireo_add_fuzzer(fuzz_web_inflate SOURCES web_inflate.cpp ${CMAKE_SOURCE_DIR}/src/web/zlib/inflate.cpp
                 LIBS ZLIB::ZLIB)
target_include_directories(fuzz_web_inflate PRIVATE ${CMAKE_SOURCE_DIR}/src/web/include)
