// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "platform/NetworkBackend.h"

// Find-first-file: does any directory entry match the path? * and ? in the last component are
// wildcards; a pattern ending in "*" inside an existing directory matches its "." entry, so an
// empty directory counts. Paths that begin with two backslashes go to the network backend,
// every other path is a host path.
namespace platform {

class FileFinder {
 public:
  explicit FileFinder(NetworkBackend& network) : network_(network) {}
  // 0 when an entry matches, else the cause (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...).
  uint32_t FindFirst(const std::string& path);
  // The network that its lookups go to, and that holds the lines they left for ERROR.log.
  NetworkBackend& Network() { return network_; }

 private:
  NetworkBackend& network_;
};

}  // namespace platform
