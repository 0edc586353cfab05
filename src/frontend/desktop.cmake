# The desktop program's own room: command line, user folders, window keys.
# The handheld build has none of it.
if(NOT VIREO_PLATFORM STREQUAL "gp2x")
    vireo_host_library(vireo_desktop
        SOURCES desktop/cli.cpp desktop/folders.cpp desktop/window.cpp desktop/desktop_main.cpp
        LIBS vireo_settings vireo_input vireo_screen vireo_core vireo_snd vireo_platform SDL::SDL
             ${CMAKE_DL_LIBS})
    if(TARGET vireo_desktop)
        target_compile_definitions(vireo_desktop PRIVATE VIREO_VERSION="${PROJECT_VERSION}"
                                   VIREO_BUILD_SHARE_DIR="${CMAKE_BINARY_DIR}/run")
    endif()
endif()
