vireo_add_bench(psg_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/psg.cpp LIBS vireo_ay8910)
