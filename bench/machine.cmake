vireo_add_bench(machine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine.cpp LIBS vireo_headless)
if(TARGET machine_bench)
    add_dependencies(machine_bench run-dir)
endif()
