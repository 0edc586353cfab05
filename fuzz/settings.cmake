# The readers are compiled into the target so the fuzzer sees their coverage.
vireo_add_fuzzer(fuzz_settings SOURCES settings.cpp
    ${CMAKE_SOURCE_DIR}/src/frontend/files/settings.cpp
    ${CMAKE_SOURCE_DIR}/src/frontend/files/key_values.cpp
    ${CMAKE_SOURCE_DIR}/src/frontend/files/skin_choice.cpp
    ${CMAKE_SOURCE_DIR}/src/frontend/files/folders.cpp
    ${CMAKE_SOURCE_DIR}/src/frontend/input/kbd.cpp ${CMAKE_SOURCE_DIR}/src/frontend/input/vkb.cpp
    LIBS vireo_fileio vireo_pads vireo_platform vireo_fmgr SDL::SDL ${SDL_IMAGE_LIBRARIES})
target_include_directories(fuzz_settings PRIVATE ${CMAKE_SOURCE_DIR}/src/frontend/files/include
                           ${CMAKE_SOURCE_DIR}/src/frontend/input/include)
