// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Find-first-file on a host path, also used by the simulated network for its mapped
// directories: 0 when an entry matches, else the cause.
uint32_t FindFirstHostFile(const std::string& path);

}  // namespace platform
