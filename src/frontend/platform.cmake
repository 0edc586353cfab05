# The handheld platform layer. VIREO_PLATFORM=gp2x builds the handheld's own
# register code; the default desktop build leaves the clocks alone and maps
# the keyboard and a gamepad to the handheld's buttons.
set(VIREO_PLATFORM desktop CACHE STRING "Platform layer: desktop or gp2x")
set_property(CACHE VIREO_PLATFORM PROPERTY STRINGS desktop gp2x)

set(vireo_platform_common platform/buttons.cpp platform/clock.cpp platform/time.cpp)
list(TRANSFORM vireo_platform_common PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)

if(VIREO_PLATFORM STREQUAL "gp2x")
    set(vireo_platform_file ${CMAKE_CURRENT_SOURCE_DIR}/platform/gp2x.cpp)
elseif(VIREO_PLATFORM STREQUAL "desktop")
    set(vireo_platform_file ${CMAKE_CURRENT_SOURCE_DIR}/platform/desktop.cpp)
else()
    message(FATAL_ERROR "VIREO_PLATFORM must be desktop or gp2x, not ${VIREO_PLATFORM}")
endif()

vireo_host_library(vireo_platform SOURCES ${vireo_platform_common} ${vireo_platform_file}
                   LIBS SDL::SDL)

# The handheld's register code is also built on the desktop, outside the
# program, so that its tests run everywhere and it never rots unseen.
if(NOT VIREO_CHIPS_ONLY AND NOT VIREO_PLATFORM STREQUAL "gp2x")
    add_library(vireo_platform_gp2x STATIC ${vireo_platform_common}
                ${CMAKE_CURRENT_SOURCE_DIR}/platform/gp2x.cpp)
    target_link_libraries(vireo_platform_gp2x PUBLIC SDL::SDL)
endif()
