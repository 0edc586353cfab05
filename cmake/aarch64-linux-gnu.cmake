# Cross build for 64-bit ARM (Debian's arm64 toolchain), the processor of
# today's Linux handhelds. They have no GP2X registers: the program uses the
# platform file that reads the keyboard and a gamepad.
set(VIREO_CROSS_TRIPLET aarch64-linux-gnu)
set(VIREO_CROSS_QEMU qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
