# What `cmake --install` puts where, and the Debian package CPack builds from it
# (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)

# The QML module, images and fonts are compiled into daz-uvezer; the assets and fonts are
# installed as well so that their licence texts travel with the program.
install(TARGETS daz-uvezer daz-uvezer-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Both link only the system's shared libraries: no search path of their own once installed.
set_target_properties(daz-uvezer daz-uvezer-cli PROPERTIES INSTALL_RPATH "")

set(DAZ_DATA_DIR ${CMAKE_INSTALL_DATADIR}/daz-uvezer)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${DAZ_DATA_DIR}/assets
        FILES_MATCHING PATTERN "*.png" PATTERN "*.svg" PATTERN "LICENSE.txt")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/fonts/ DESTINATION ${DAZ_DATA_DIR}/fonts
        FILES_MATCHING PATTERN "*.ttf" PATTERN "*.txt")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/daz-uvezer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/daz-uvezer)

set(DAZ_PACKAGE_CONTACT "DAZ Uvezer maintainers <maintainers@daz-uvezer.com>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME daz-uvezer)
set(CPACK_PACKAGE_VENDOR DAZ)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for DAZ ESP8266/ESP32 smart-home devices")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "DAZ Uvezer identifies a device connected over a USB-serial cable, composes its list of\n"
    "items (relays, sensors, dimmers, RGB strips, ...) with pins that fit its chip, sends the\n"
    "configuration to the device and registers it with the maker's server. It also drives the\n"
    "firmware flasher. The package holds the program and the command-line tool daz-uvezer-cli.")
set(CPACK_PACKAGE_CONTACT "${DAZ_PACKAGE_CONTACT}")
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Shared libraries come from dpkg-shlibdeps (the platform plugins ship with libqt6gui6). The
# QML modules and the SVG image plugin are loaded at run time and no linker line names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(DAZ_RUNTIME_PACKAGES
  qml6-module-qtqml
  qml6-module-qtqml-models
  qml6-module-qtqml-workerscript
  qml6-module-qtquick
  qml6-module-qtquick-window
  qml6-module-qtquick-templates
  qml6-module-qtquick-controls
  qml6-module-qtquick-layouts
  qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel
  libqt6svg6
)
list(JOIN DAZ_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Token and password are kept by a Secret Service; without one they last for the session only.
# The GTK platform theme gives the desktop's own file dialogs (Qt's drawn ones serve otherwise).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, qt6-gtk-platformtheme")

include(CPack)
