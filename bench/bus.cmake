vireo_add_bench(bus_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bus.cpp LIBS vireo_mem vireo_periph)
