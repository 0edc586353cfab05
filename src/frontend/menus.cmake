# The file browser's listing, the zip reader and the menu screens.
vireo_host_library(vireo_fmgr SOURCES fmgr.cpp)
vireo_host_library(vireo_zip SOURCES zip.cpp LIBS ZLIB::ZLIB)
