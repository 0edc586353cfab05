# The reader is compiled into the target so the fuzzer sees its coverage.
vireo_add_fuzzer(fuzz_zip SOURCES zip.cpp ${CMAKE_SOURCE_DIR}/src/zip/zip.cpp LIBS vireo_fileio vireo_notes ZLIB::ZLIB)
target_include_directories(fuzz_zip PRIVATE ${CMAKE_SOURCE_DIR}/src/zip/include)
