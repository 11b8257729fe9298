# Installation into the usual Linux places and the Debian package built from it by CPack.
include(GNUInstallDirs)

# Manual pages are installed compressed, as Debian wants them.
find_program(GZIP gzip REQUIRED)
set(vorix_manuals vorixnet vorixctl vorix-devsim Rekindo)
foreach(manual ${vorix_manuals})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${manual}.1)
    set(compressed ${CMAKE_BINARY_DIR}/man/${manual}.1.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${GZIP} -9nc ${source} > ${compressed}
        DEPENDS ${source} VERBATIM)
    list(APPEND vorix_compressed_manuals ${compressed})
endforeach()
add_custom_target(vorix_manuals ALL DEPENDS ${vorix_compressed_manuals})
install(FILES ${vorix_compressed_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES data/net.vorix.VorixNET.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/net.vorix.VorixNET.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/vorixnet.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/vorixctl.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vorixctl)
install(FILES data/VorixNET.ini.example DESTINATION ${CMAKE_INSTALL_DATADIR}/vorixnet)
# udev reads /usr/lib/udev/rules.d on merged-/usr systems.
install(FILES data/70-vorix-usb-serial.rules DESTINATION lib/udev/rules.d)
install(FILES data/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorixnet)
# Debian's changelog of a native package, compressed.
set(vorix_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${vorix_changelog}
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/changelog > ${vorix_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog VERBATIM)
add_custom_target(vorix_changelog ALL DEPENDS ${vorix_changelog})
install(FILES ${vorix_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorixnet)

set(CPACK_PACKAGE_NAME vorixnet)
set(CPACK_PACKAGE_VENDOR "VorixNET developers")
set(CPACK_PACKAGE_CONTACT "VorixNET developers <vorixnet@vorix.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find, test, update and drive Vorix network laser interfaces")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "VorixNET finds the Vorix network laser interfaces on the computer's IPv4
networks and administers, tests and drives them: manual point and DMX output,
operating modes, firmware update, stored settings, the SD card, setup mode and
per-projector output correction.

The package holds the VorixNET window, the command-line companion vorixctl,
the simulated interface vorix-devsim for trying everything without hardware,
and the restarter Rekindo.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vorix.net/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
