# SPDX-License-Identifier: GPL-3.0-or-later
# What a Linux desktop needs besides the program (installed beside its target): the menu entry,
# the icon in both sizes, the manual page and the user's guide; and the Debian package made of
# all of it. Included from the top of the project, so paths are relative to the source root.

set(TOLLVANE_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tollvane)

install(TARGETS tollvane-network-helper RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tollvane)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/tollvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/res/icons/icon128-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tollvane.png)
endforeach()

# Debian ships manual pages compressed; -n keeps the time stamp out, so the package is the same
# from one build to the next.
set(TOLLVANE_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/tollvane.1.gz)
add_custom_command(OUTPUT ${TOLLVANE_MANPAGE}
                   COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/docs/tollvane.1
                           ${CMAKE_CURRENT_BINARY_DIR}/tollvane.1
                   COMMAND gzip -9 -n -f ${CMAKE_CURRENT_BINARY_DIR}/tollvane.1
                   DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/tollvane.1
                   VERBATIM)
add_custom_target(tollvane_manpage ALL DEPENDS ${TOLLVANE_MANPAGE})
install(FILES ${TOLLVANE_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/usage.md
              ${CMAKE_CURRENT_SOURCE_DIR}/docs/simulated-network.md
        DESTINATION ${TOLLVANE_PACKAGE_DOCDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/screenshots/browser.png
        DESTINATION ${TOLLVANE_PACKAGE_DOCDIR}/screenshots)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tollvane)
set(CPACK_PACKAGE_VENDOR "Tollvane developers")
set(CPACK_PACKAGE_CONTACT "Tollvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finds the Quenlith server location on the network")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tollvane searches the local network, or lets the user browse it, for the share that "
       "holds the Quenlith server, proves the location by its marker file and records it in "
       "root.ref.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME tollvane)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tollvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

if(TOLLVANE_TESTS AND TARGET tollvane)
  add_test(NAME tollvane_install
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/check-install
                   ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(tollvane_install PROPERTIES TIMEOUT 300)
endif()
