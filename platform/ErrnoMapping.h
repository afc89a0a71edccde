// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// The one table from errno values (the host's file calls, libsmbclient, sockets) to the
// platform's codes that the program prints and compares. Where errno says nothing the table
// knows, the caller's fallback stands: a file lookup's "path not found" is not a network lookup's
// "network path not found", and EIO or EAGAIN mean one thing from a disk and another from
// libsmbclient, which returns them for any call that failed.
namespace platform {

uint32_t ErrorFromErrno(int error, uint32_t fallback);

}  // namespace platform
