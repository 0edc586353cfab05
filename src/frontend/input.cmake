# The settings record and files, the button handler with its mapping and key
# injection, and the on-screen keypad. The settings and the input code call
# each other (game loads start the reset sequence; the handler reads the
# player and cursor settings), so each lists the other.
vireo_host_library(vireo_settings SOURCES settings.cpp folders.cpp
    LIBS vireo_input vireo_core vireo_platform)
vireo_host_library(vireo_input SOURCES kbd.cpp vkb.cpp
    LIBS vireo_settings vireo_pads vireo_fmgr vireo_platform SDL::SDL ${SDL_IMAGE_LIBRARIES})
