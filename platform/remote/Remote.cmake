# SPDX-License-Identifier: GPL-3.0-or-later
# The network helper: the one program that links libsmbclient and avahi. It is built beside the
# program, where a build tree's program looks for it first; installed, it lives in libexec.
target_compile_definitions(tollvane_remote PRIVATE
  TOLLVANE_INSTALLED_HELPER="${CMAKE_INSTALL_FULL_LIBEXECDIR}/tollvane/tollvane-network-helper")

add_library(tollvane_helper_server STATIC ${CMAKE_CURRENT_SOURCE_DIR}/platform/remote/helper/HelperServer.cpp)
target_link_libraries(tollvane_helper_server PUBLIC tollvane_remote)

add_executable(tollvane-network-helper
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/remote/helper/HelperMain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/remote/helper/ParentGate.cpp)
target_link_libraries(tollvane-network-helper PRIVATE tollvane_helper_server tollvane_smb)
set_target_properties(tollvane-network-helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
