# Install layout and the Debian package. Included last from the top-level
# CMakeLists.txt; paths are relative to the install prefix, so
# `cmake --install build --prefix ~/.local` works as well as the package.
include(GNUInstallDirs)

install(TARGETS korvalen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvalen.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvalen.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The example the program copies to the user's configuration folder on first use.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/Korvalen.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/korvalen)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvalen)
# What software centres show, and the USB device they offer the program for.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/io.github.korvalen.Korvalen.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# udev reads lib/udev/rules.d under /usr and /usr/local (on Debian 12 /lib is
# /usr/lib); /etc/udev/rules.d stays the administrator's.
set(KORVALEN_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
    "Folder of the udev rule, relative to the install prefix or absolute")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-korvalen-hidraw.rules
        DESTINATION ${KORVALEN_UDEV_RULES_DIR})

# Man pages are kept gzip-compressed, as Debian does, and reproducible (-n
# leaves the name and time out of the archive).
set(korvalen_man_dir ${CMAKE_BINARY_DIR}/man)
foreach(page korvalen.1 korvalen-cli.1)
  add_custom_command(OUTPUT ${korvalen_man_dir}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/man/${page} ${korvalen_man_dir}/${page}
    COMMAND gzip -9nf ${korvalen_man_dir}/${page}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page} VERBATIM)
  list(APPEND korvalen_man_pages ${korvalen_man_dir}/${page}.gz)
endforeach()
# Debian wants the changelog of a native package compressed the same way.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/changelog
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${korvalen_man_pages} ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvalen)
install(FILES ${korvalen_man_dir}/korvalen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The command-line tool is defined in its own folder, possibly after this file
# is read, so it is installed when the top-level folder is done.
function(korvalen_install_cli)
  if(TARGET korvalen-cli)
    install(TARGETS korvalen-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_BINARY_DIR}/man/korvalen-cli.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
cmake_language(DEFER CALL korvalen_install_cli)

# `cpack` (or scripts/package) builds korvalen_<version>_<arch>.deb. Its
# Depends are computed by dpkg-shlibdeps from the libraries the programs
# link, so they follow the build machine's Debian release.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvalen)
set(CPACK_PACKAGE_VENDOR "Korvalen developers")
# The address the program itself gives for reports (the About page).
set(CPACK_PACKAGE_CONTACT "Korvalen developers <support@korvalen.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console for a USB HID measuring and control device")
# One string per line of the control file's long description; "" is a blank line.
set(korvalen_description
    "Korvalen finds the HID devices present and shows a device's identity,"
    "receives its sample stream and draws up to six variables live, tells the"
    "device what to stream, reads and writes its working parameters in a panel"
    "built from a catalogue file, sends raw output reports and keeps a history"
    "of all traffic, and saves recordings to series files. The user interface"
    "is in Russian or English."
    ""
    "The package holds the window (korvalen), its command-line tool"
    "(korvalen-cli), an example catalogue, and a udev rule that opens the"
    "example USB device 1209:0001 to the user at the seat.")
list(JOIN korvalen_description "\n" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to the computed list: Qt loads the SVG icon engine as a plugin at run
# time, so no program links the package that holds it; Qt's Russian texts
# are data files read at start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-translations-l10n")
# The window's layout is measured against this Arial-metric face; rtkit
# grants the reader thread its real-time class on a desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, rtkit")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
