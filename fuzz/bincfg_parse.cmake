# The parser itself carries the coverage instrumentation, not only the harness.
target_compile_options(vireo_bincfg PRIVATE -fsanitize=fuzzer-no-link)
vireo_add_fuzzer(fuzz_bincfg_parse SOURCES bincfg_parse.cpp LIBS vireo_bincfg)
