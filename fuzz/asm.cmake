target_compile_options(vireo_asm PRIVATE -fsanitize=fuzzer-no-link)
vireo_add_fuzzer(fuzz_asm SOURCES asm.cpp LIBS vireo_asm)
