// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace platform {

// How a find-first-file pattern's last component matches one name, the same for every backend:
// * and ?, ASCII case-insensitive.
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace platform
