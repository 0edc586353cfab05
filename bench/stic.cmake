vireo_add_bench(stic_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/stic.cpp LIBS vireo_stic)
