# SPDX-License-Identifier: GPL-3.0-or-later
# The browse program: the SMB client reads NetBIOS browse lists through it, in a process of their
# own. It is built beside the helper, which finds it in its own directory; installed, both live in
# libexec. Programs of the build tree that run the SMB client themselves (the tests, the
# benchmarks) find a copy in their own directory.
target_compile_definitions(tollvane_smb PRIVATE
  TOLLVANE_INSTALLED_BROWSE="${CMAKE_INSTALL_FULL_LIBEXECDIR}/tollvane/tollvane-netbios-browse")
add_executable(tollvane-netbios-browse ${CMAKE_CURRENT_SOURCE_DIR}/network/smb/browse/NetbiosBrowseMain.cpp)
target_link_libraries(tollvane-netbios-browse PRIVATE tollvane_smb)
set_target_properties(tollvane-netbios-browse PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_custom_command(TARGET tollvane-netbios-browse POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests ${CMAKE_BINARY_DIR}/bench
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tollvane-netbios-browse> ${CMAKE_BINARY_DIR}/tests/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tollvane-netbios-browse> ${CMAKE_BINARY_DIR}/bench/
  VERBATIM)
