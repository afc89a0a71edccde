// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/LastError.h"

namespace platform {
namespace {
thread_local uint32_t lastError = 0;
}

uint32_t GetLastError() { return lastError; }
void SetLastError(uint32_t code) { lastError = code; }

}  // namespace platform
