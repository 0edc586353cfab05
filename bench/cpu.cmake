vireo_add_bench(cpu_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu.cpp LIBS vireo_cp1600 vireo_mem vireo_asm)
