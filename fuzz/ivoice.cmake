# The speech device carries the coverage instrumentation, not only the harness.
target_compile_options(vireo_ivoice PRIVATE -fsanitize=fuzzer-no-link)
vireo_add_fuzzer(fuzz_ivoice SOURCES ${CMAKE_CURRENT_LIST_DIR}/ivoice.cpp LIBS vireo_ivoice vireo_snd_mix)
