vireo_add_bench(audio_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio.cpp LIBS vireo_headless vireo_asm SDL::SDL)
if(TARGET audio_bench)
    add_dependencies(audio_bench run-dir)
endif()
