// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// The calling thread's last error, as failing network calls leave it for their caller to read.
namespace platform {

uint32_t GetLastError();
void SetLastError(uint32_t code);

}  // namespace platform
