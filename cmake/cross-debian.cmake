# The part of a Debian cross build that every ARM target shares; the
# toolchain files set VIREO_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR and
# VIREO_CROSS_QEMU, then include this.
#
# VIREO_SYSROOT names a sysroot made by `scripts/install-deps --sysroot`:
# Debian's own target builds of SDL, SDL_image, libpng and zlib and the
# libraries they load. Without it only the chips build (VIREO_CHIPS_ONLY).
# Tests, discovery and build-time tools run under qemu-user with their
# libraries taken from the sysroot (or the toolchain's own for chips only).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VIREO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VIREO_CROSS_TRIPLET}-g++)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VIREO_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${VIREO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(VIREO_SYSROOT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${VIREO_SYSROOT})
    # The libraries found there pull in others (SDL_image its image
    # decoders); the linker looks for those in the sysroot too.
    set(rpath_link ${VIREO_SYSROOT}/usr/lib/${VIREO_CROSS_TRIPLET}:${VIREO_SYSROOT}/lib/${VIREO_CROSS_TRIPLET})
    # The C++ runtime is linked in: a handheld seldom has GCC 12's.
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${rpath_link} -static-libstdc++ -static-libgcc")
    set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${rpath_link}")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VIREO_CROSS_QEMU};-L;${VIREO_SYSROOT})
    # Debian keeps a library's target-specific headers (libjpeg's jconfig.h)
    # in the multiarch folder, which the cross compiler does not search.
    foreach(lang C CXX)
        set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES ${VIREO_SYSROOT}/usr/include/${VIREO_CROSS_TRIPLET})
    endforeach()
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VIREO_CROSS_QEMU};-L;/usr/${VIREO_CROSS_TRIPLET})
endif()
