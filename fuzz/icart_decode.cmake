# The decoder itself carries the coverage instrumentation, not only the harness.
target_compile_options(vireo_icart PRIVATE -fsanitize=fuzzer-no-link)
vireo_add_fuzzer(fuzz_icart_decode SOURCES icart_decode.cpp LIBS vireo_icart)
