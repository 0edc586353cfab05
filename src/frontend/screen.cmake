# Screen drawing, fonts and PNG screenshots.
vireo_host_library(vireo_screen SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/psp_sdl.cpp
    LIBS vireo_platform vireo_settings vireo_input SDL::SDL ${SDL_IMAGE_LIBRARIES} PNG::PNG)
if(TARGET vireo_screen)
    target_include_directories(vireo_screen PUBLIC ${SDL_IMAGE_INCLUDE_DIRS})
endif()
