// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/FileFind.h"

#include "host/HostFileFind.h"
#include "system/LastError.h"
#include "platform/UncPath.h"

namespace platform {

uint32_t FileFinder::FindFirst(const std::string& path) {
  const uint32_t result = IsUncPath(path) ? network_.FindFirst(path) : FindFirstHostFile(path);
  // As the platform's find-first-file leaves it: the user's own proof reads why it failed.
  if (result != 0) SetLastError(result);
  return result;
}

}  // namespace platform
