// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

// Where the programs that the project installs beside one another find each other: the network
// helper beside the program, the browse program beside the helper. A build tree holds them side by
// side; an install holds them in libexec, found from the running program's own directory so that
// a prefix chosen at install time holds as well as the configured one.
namespace platform::host {

// The first that exists and may be run: name in the running program's directory, name in the
// directory fromRunning names relative to it (empty: none), the configured installed path. Empty
// when none does.
std::string FindCompanionProgram(std::string_view name, std::string_view fromRunning,
                                 const std::string& installed);

}  // namespace platform::host
