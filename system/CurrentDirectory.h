// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace platform {

// The process's current directory as the host names it. Fails (false) only when the
// directory cannot be named at all, for instance after it was removed.
bool GetCurrentDirectory(std::string& directory);

// The host's local path separator: the home directory is split into its parent and leaf names
// on it, and the reference file is joined to the home directory with it.
constexpr char kLocalSeparator = '/';

}  // namespace platform
