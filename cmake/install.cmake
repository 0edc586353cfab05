# `make install`: the programs, the free assets they read, what a desktop
# needs to offer the program (desktop entry, file type, icon, AppStream
# metadata, man pages) and the README and licence in share/doc/vireo.
# Nothing the user makes is installed: that lives in the user's own folders.
if(NOT VIREO_CHIPS_ONLY)
    include(GNUInstallDirs)
    set(VIREO_RUN_DIR ${CMAKE_BINARY_DIR}/run)
    set(share ${CMAKE_INSTALL_DATADIR}/vireo)

    install(TARGETS vireo vireo-headless vireo-asm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${VIREO_RUN_DIR}/exec.bin ${VIREO_RUN_DIR}/grom.bin ${VIREO_RUN_DIR}/ecs.bin
                  ${VIREO_RUN_DIR}/game.bin ${VIREO_RUN_DIR}/game.cfg ${VIREO_RUN_DIR}/help.txt
            DESTINATION ${share})
    install(DIRECTORY ${VIREO_RUN_DIR}/roms ${VIREO_RUN_DIR}/graphics DESTINATION ${share})

    set(dist ${CMAKE_SOURCE_DIR}/dist)
    install(FILES ${dist}/vireo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${dist}/vireo-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME vireo.xml)
    install(FILES ${dist}/io.github.vireo_emu.vireo.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${dist}/vireo.6 ${dist}/vireo-headless.6 ${dist}/vireo-asm.6
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
    foreach(size 64 256)
        install(FILES ${CMAKE_BINARY_DIR}/icons/vireo-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME vireo.png)
    endforeach()
endif()

include(cmake/libvireo_dist.cmake)
