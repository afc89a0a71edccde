# SPDX-License-Identifier: GPL-3.0-or-later
# What a Linux desktop needs besides the program (installed beside its target): the desktop
# entry, the AppStream metadata, the icons, the manual page, the user's guide, the copyright and
# changelog, the example network; and the Debian package made of all of it. Included from the top
# of the project, so paths are relative to the source root.

set(TOLLVANE_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tollvane)

install(TARGETS tollvane-network-helper tollvane-netbios-browse RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tollvane)

# What running the program from the build tree needs, and nothing else (scripts/run builds this
# alone, not the tests and benchmarks): the programs that are installed.
add_custom_target(tollvane_runtime)
if(TARGET tollvane)
  add_dependencies(tollvane_runtime tollvane)
endif()

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/tollvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/org.example.Tollvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/res/icons/tollvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tollvane.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/res/icons/tollvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian ships manual pages and changelogs compressed; -n keeps the time stamp out, so the package
# is the same from one build to the next.
function(tollvane_gzipped source output)
  get_filename_component(name ${output} NAME_WLE)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_CURRENT_BINARY_DIR}/${name}
                     COMMAND gzip -9 -n -f ${CMAKE_CURRENT_BINARY_DIR}/${name}
                     DEPENDS ${source}
                     VERBATIM)
endfunction()
set(TOLLVANE_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/tollvane.1.gz)
set(TOLLVANE_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
tollvane_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/docs/tollvane.1 ${TOLLVANE_MANPAGE})
tollvane_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${TOLLVANE_CHANGELOG})
add_custom_target(tollvane_package_files ALL DEPENDS ${TOLLVANE_MANPAGE} ${TOLLVANE_CHANGELOG})
install(FILES ${TOLLVANE_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TOLLVANE_CHANGELOG} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
              ${CMAKE_CURRENT_SOURCE_DIR}/docs/usage.md
              ${CMAKE_CURRENT_SOURCE_DIR}/docs/simulated-network.md
              ${CMAKE_CURRENT_SOURCE_DIR}/docs/packaging.md
        DESTINATION ${TOLLVANE_PACKAGE_DOCDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/screenshots/browser.png
        DESTINATION ${TOLLVANE_PACKAGE_DOCDIR}/screenshots)
# The simulated office network that the user's guide and the manual page start from.
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/examples/networks
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tollvane/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tollvane)
set(CPACK_PACKAGE_VENDOR "Tollvane developers")
# The project has no mail domain of its own yet (docs/packaging.md); a packager sets theirs.
set(TOLLVANE_PACKAGE_MAINTAINER "Tollvane developers <tollvane@example.org>"
    CACHE STRING "The Debian package's Maintainer field: a name and a mail address")
set(CPACK_PACKAGE_CONTACT "${TOLLVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finds the Quenlith server location on the network")
# Lines of the long description stay under 80 characters, as Debian asks.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tollvane searches the local network, or lets the user browse it, for the SMB\n"
       "share that holds the Quenlith server, proves the location by its marker file\n"
       "and records it in root.ref. The Quenlith suite's installer starts it with the\n"
       "install directory; it talks to servers through the Samba client library.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME tollvane)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLLVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries that dpkg-shlibdeps finds: Qt's own translations, which the program loads
# for the desktop's language (its standard buttons); no library links them, so no scan finds them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

if(TOLLVANE_TESTS AND TARGET tollvane)
  add_test(NAME tollvane_install
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/check-install
                   ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(tollvane_install PROPERTIES TIMEOUT 300)
endif()
