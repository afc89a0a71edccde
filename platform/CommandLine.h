// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// The process's command line as one string. The options are found by substring search over it,
// so on a platform that hands over an argument vector the vector is joined once, at start-up.
namespace platform {

// The program path in double quotes, then each argument after one blank: an argument that
// begins with '-' as it stands, every other one in double quotes.
std::string JoinCommandLine(int argc, const char* const* argv);

// The first argument that the joined line cannot carry whole, or empty: one that is written in
// double quotes and holds a double quote itself, so that its value would end at that quote and
// name something else (a home directory cut there names another directory).
std::string UnquotableArgument(int argc, const char* const* argv);

void SetCommandLine(std::string commandLine);
// Joins the vector and keeps its unquotable argument for start-up to refuse.
void SetCommandLine(int argc, const char* const* argv);
const std::string& GetCommandLine();
const std::string& GetUnquotableArgument();

}  // namespace platform
