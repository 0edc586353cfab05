vireo_add_bench(breakpoints_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/breakpoints.cpp LIBS vireo_cp1600 vireo_mem vireo_asm)
