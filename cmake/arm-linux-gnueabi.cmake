# Cross build for the handheld: 32-bit little-endian ARM, ARMv5TE with soft
# float (Debian's armel toolchain), with the handheld's own platform file.
set(VIREO_CROSS_TRIPLET arm-linux-gnueabi)
set(VIREO_CROSS_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VIREO_PLATFORM gp2x CACHE STRING "Platform layer: desktop or gp2x")
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
