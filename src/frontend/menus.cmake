# The file browser's listing, the zip reader and the menu screens.
vireo_host_library(vireo_fmgr SOURCES fmgr.cpp)
vireo_host_library(vireo_zip SOURCES zip.cpp LIBS ZLIB::ZLIB)
vireo_host_library(vireo_menus
    SOURCES menu.cpp menu_keyboard.cpp menu_settings.cpp menu_help.cpp menu_fmgr.cpp
    LIBS vireo_fmgr vireo_zip vireo_screen vireo_platform vireo_settings vireo_input vireo_pads
         vireo_snd SDL::SDL)
