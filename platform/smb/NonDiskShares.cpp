// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/smb/NonDiskShares.h"

#include <libsmbclient.h>

#include <algorithm>

#include "platform/AsciiCase.h"

namespace platform::smb {

void NonDiskShares::Learn(const std::string& host, const std::vector<DirectoryEntry>& shares) {
  std::set<std::string> names;
  for (const DirectoryEntry& share : shares)
    if (share.type == SMBC_IPC_SHARE || share.type == SMBC_PRINTER_SHARE)
      names.insert(AsciiLower(share.name));
  const std::string key = AsciiLower(host);
  std::lock_guard lock(mutex_);
  learnedOrder_.erase(std::remove(learnedOrder_.begin(), learnedOrder_.end(), key),
                      learnedOrder_.end());
  if (names.empty()) {
    byHost_.erase(key);
    return;
  }
  if (byHost_.size() >= kServersKept && !learnedOrder_.empty()) {
    byHost_.erase(learnedOrder_.front());
    learnedOrder_.erase(learnedOrder_.begin());
  }
  byHost_[key] = std::move(names);
  learnedOrder_.push_back(key);
}

bool NonDiskShares::Holds(const std::string& host, const std::string& share) const {
  std::lock_guard lock(mutex_);
  const auto found = byHost_.find(AsciiLower(host));
  return found != byHost_.end() && found->second.count(AsciiLower(share)) != 0;
}

}  // namespace platform::smb
