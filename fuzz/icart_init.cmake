vireo_add_fuzzer(fuzz_icart_init SOURCES icart_init.cpp LIBS vireo_icart)
