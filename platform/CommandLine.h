// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// The process's command line as one string. The options are found by substring search over it,
// so on a platform that hands over an argument vector the vector is joined once, at start-up.
namespace platform {

// The program path in double quotes, then each argument after one blank: an argument that
// begins with '-' as it stands, every other one in double quotes.
std::string JoinCommandLine(int argc, const char* const* argv);

void SetCommandLine(std::string commandLine);
const std::string& GetCommandLine();

}  // namespace platform
