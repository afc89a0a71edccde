// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "network/smb/SmbClient.h"

// Which shares of each server its own latest share listing reported as an IPC or printer share:
// no file lies below them, so a lookup there can be answered without asking the server (the
// search proves every listed share, and the one on IPC$ is its slowest). Only what a listing
// said is kept; a server never listed, or a disk share, is asked as always.
namespace platform::smb {

class NonDiskShares {
 public:
  // The listing of host just read: replaces what was known of it.
  void Learn(const std::string& host, const std::vector<DirectoryEntry>& shares);
  // The errno that the server answers for any path below the share (Samba: ENOENT in its IPC
  // share, EACCES in a printer share), or 0 when the share is not known to hold no file.
  int ErrorBelow(const std::string& host, const std::string& share) const;
  // Whether a listing of host is known, so that a share it did not call IPC or printer is a disk.
  bool Listed(const std::string& host) const;

  // Servers remembered at most; the oldest knowledge goes first.
  static constexpr size_t kServersKept = 4096;

 private:
  mutable std::mutex mutex_;
  // Folded share name -> the errno below it, per folded host.
  std::map<std::string, std::map<std::string, int>> byHost_;
  std::vector<std::string> learnedOrder_;
};

}  // namespace platform::smb
