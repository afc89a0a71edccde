// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/smb/NonDiskShares.h"

#include <libsmbclient.h>

#include <algorithm>
#include <cerrno>

#include "base/AsciiCase.h"

namespace platform::smb {

void NonDiskShares::Learn(const std::string& host, const std::vector<DirectoryEntry>& shares) {
  std::map<std::string, int> names;
  for (const DirectoryEntry& share : shares) {
    if (share.type == SMBC_IPC_SHARE) names[AsciiLower(share.name)] = ENOENT;
    if (share.type == SMBC_PRINTER_SHARE) names[AsciiLower(share.name)] = EACCES;
  }
  const std::string key = AsciiLower(host);
  std::lock_guard lock(mutex_);
  learnedOrder_.erase(std::remove(learnedOrder_.begin(), learnedOrder_.end(), key),
                      learnedOrder_.end());
  byHost_.erase(key);
  if (byHost_.size() >= kServersKept && !learnedOrder_.empty()) {
    byHost_.erase(learnedOrder_.front());
    learnedOrder_.erase(learnedOrder_.begin());
  }
  byHost_[key] = std::move(names);
  learnedOrder_.push_back(key);
}

int NonDiskShares::ErrorBelow(const std::string& host, const std::string& share) const {
  std::lock_guard lock(mutex_);
  const auto server = byHost_.find(AsciiLower(host));
  if (server == byHost_.end()) return 0;
  const auto found = server->second.find(AsciiLower(share));
  return found == server->second.end() ? 0 : found->second;
}

bool NonDiskShares::Listed(const std::string& host) const {
  std::lock_guard lock(mutex_);
  return byHost_.count(AsciiLower(host)) != 0;
}

}  // namespace platform::smb
