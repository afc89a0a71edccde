// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>

#include "platform/File.h"

// What the host file classes share about plain descriptors.
namespace platform::host {

// Fills in the caller's error when it asked for one; false, for the caller to return.
bool Fail(FileError* error, int code, const std::string& path);

// Writes all of buffer, resuming after interruptions and short writes. 0, or the errno of the
// failure: EIO when the system stores nothing without saying why, so that the caller never
// spins on a descriptor that accepts no more.
int WriteAll(int descriptor, const void* buffer, size_t count);

}  // namespace platform::host
