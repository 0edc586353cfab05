vireo_add_fuzzer(fuzz_bincfg_load SOURCES bincfg_load.cpp LIBS vireo_bincfg)
