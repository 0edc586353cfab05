vireo_add_fuzzer(fuzz_state_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_load.cpp
    LIBS vireo_state vireo_cp1600 vireo_stic vireo_ay8910 vireo_ivoice vireo_pads vireo_mem
         vireo_gfx_chip vireo_snd_mix vireo_periph vireo_registry ZLIB::ZLIB)
