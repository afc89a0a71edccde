# SPDX-License-Identifier: GPL-3.0-or-later
# The network helper: the one program that links libsmbclient and avahi. It is built beside the
# program, where a build tree's program looks for it first; installed, it lives in libexec.
# Installed, the helper is found from the program's own directory, so that a prefix chosen at
# install time (cmake --install --prefix, the Debian package) holds as well as the configured one.
file(RELATIVE_PATH TOLLVANE_HELPER_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/tollvane)
target_compile_definitions(tollvane_remote PRIVATE
  TOLLVANE_HELPER_FROM_BINDIR="${TOLLVANE_HELPER_FROM_BINDIR}"
  TOLLVANE_INSTALLED_HELPER="${CMAKE_INSTALL_FULL_LIBEXECDIR}/tollvane/tollvane-network-helper")

add_library(tollvane_helper_server STATIC ${CMAKE_CURRENT_SOURCE_DIR}/network/remote/helper/HelperServer.cpp)
target_link_libraries(tollvane_helper_server PUBLIC tollvane_remote)

add_executable(tollvane-network-helper
  ${CMAKE_CURRENT_SOURCE_DIR}/network/remote/helper/HelperMain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/network/remote/helper/ParentGate.cpp)
target_link_libraries(tollvane-network-helper PRIVATE tollvane_helper_server tollvane_smb)
# The helper reads browse lists through the browse program beside it.
add_dependencies(tollvane-network-helper tollvane-netbios-browse)
set_target_properties(tollvane-network-helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
