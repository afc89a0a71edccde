// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// libsmbclient reports failures as errno values; the program speaks in the platform's codes.
namespace platform::smb {

// Not among the shared codes: only the browse service answers it.
constexpr uint32_t kErrorNoBrowserServersFound = 6118;

uint32_t WindowsErrorFromErrno(int error);

}  // namespace platform::smb
