vireo_add_bench(state_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/state.cpp LIBS vireo_headless)
if(TARGET state_bench)
    add_dependencies(state_bench run-dir)
endif()
