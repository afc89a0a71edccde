// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Wildcard.h"
#include "support/FakeNetwork.h"

#include "platform/Errors.h"
#include "system/FileFind.h"

using platform::CallStatus;
using platform::NetEntry;

namespace {

class ScriptedCursor : public platform::EnumCursor {
 public:
  explicit ScriptedCursor(std::vector<FakeNetwork::Read> reads) : reads_(std::move(reads)) {}

  CallStatus Next(NetEntry& entry) override {
    if (next_ >= reads_.size()) return {platform::ERROR_NO_MORE_ITEMS, platform::ERROR_NO_MORE_ITEMS, {}};
    const FakeNetwork::Read& read = reads_[next_++];
    if (read.status.result == platform::ERROR_SUCCESS) entry = read.entry;
    return read.status;
  }

 private:
  std::vector<FakeNetwork::Read> reads_;
  size_t next_ = 0;
};

std::string KeyOf(const NetEntry& entry) {
  return entry.backendKey.empty() ? entry.remoteName : entry.backendKey;
}

}  // namespace

FakeNetwork::Read FakeNetwork::Entry(NetEntry entry) { return {CallStatus{}, std::move(entry)}; }

FakeNetwork::Read FakeNetwork::Status(uint32_t result, uint32_t lastError,
                                      std::optional<platform::ExtendedError> extended) {
  return {CallStatus{result, lastError, std::move(extended)}, NetEntry{}};
}

NetEntry FakeNetwork::MakeEntry(uint32_t displayType, const std::string& remoteName, uint32_t usage,
                                const std::string& provider) {
  NetEntry entry;
  entry.displayType = displayType;
  entry.remoteName = remoteName;
  entry.usage = usage;
  entry.provider = provider;
  return entry;
}

void FakeNetwork::SetLevel(const std::string& parentKey, Level level) {
  std::lock_guard lock(mutex_);
  levels_[parentKey] = std::move(level);
}

void FakeNetwork::SetSharesNT(const std::u16string& server, SharesNT shares) {
  std::lock_guard lock(mutex_);
  sharesNT_[server] = std::move(shares);
}

void FakeNetwork::SetShares9x(const std::string& server, Shares9x shares) {
  std::lock_guard lock(mutex_);
  shares9x_[server] = std::move(shares);
}

void FakeNetwork::AddFile(const std::string& uncPath) {
  std::lock_guard lock(mutex_);
  files_.push_back(uncPath);
}

std::vector<NetEntry> FakeNetwork::OpenedParents() const {
  std::lock_guard lock(mutex_);
  return openedParents_;
}

std::vector<FakeNetwork::ShareCallNT> FakeNetwork::ShareCallsNT() const {
  std::lock_guard lock(mutex_);
  return shareCallsNT_;
}

std::vector<std::string> FakeNetwork::ShareCalls9x() const {
  std::lock_guard lock(mutex_);
  return shareCalls9x_;
}

std::vector<std::string> FakeNetwork::Lookups() const {
  std::lock_guard lock(mutex_);
  return lookups_;
}

CallStatus FakeNetwork::OpenEnum(const NetEntry* parent, std::unique_ptr<platform::EnumCursor>& cursor) {
  std::lock_guard lock(mutex_);
  openedParents_.push_back(parent ? *parent : NetEntry{});
  const auto level = levels_.find(parent ? KeyOf(*parent) : std::string());
  if (level == levels_.end()) {
    cursor = std::make_unique<ScriptedCursor>(std::vector<Read>{});
    return {};
  }
  if (level->second.open.result != platform::ERROR_SUCCESS) return level->second.open;
  cursor = std::make_unique<ScriptedCursor>(level->second.reads);
  return {};
}

CallStatus FakeNetwork::ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                    platform::ShareBatchNT& batch) {
  std::lock_guard lock(mutex_);
  shareCallsNT_.push_back({server, resumeHandle});
  const auto found = sharesNT_.find(server);
  if (found == sharesNT_.end()) return {platform::ERROR_BAD_NETPATH, platform::ERROR_BAD_NETPATH, {}};
  const SharesNT& shares = found->second;
  if (shares.failure.result != platform::ERROR_SUCCESS) return shares.failure;
  const size_t start = std::min<size_t>(resumeHandle, shares.names.size());
  const size_t end = start + std::min(shares.perCall, shares.names.size() - start);
  batch.names.assign(shares.names.begin() + static_cast<long>(start),
                     shares.names.begin() + static_cast<long>(end));
  batch.totalEntries = static_cast<uint32_t>(shares.names.size() - start);
  batch.nextResumeHandle = static_cast<uint32_t>(end);
  const uint32_t result = end < shares.names.size() ? platform::ERROR_MORE_DATA : platform::ERROR_SUCCESS;
  return {result, 0, {}};
}

CallStatus FakeNetwork::ShareEnum9x(const std::string& server, platform::ShareBatch9x& batch) {
  std::lock_guard lock(mutex_);
  shareCalls9x_.push_back(server);
  const auto found = shares9x_.find(server);
  if (found == shares9x_.end()) return {platform::ERROR_BAD_NETPATH, platform::ERROR_BAD_NETPATH, {}};
  if (found->second.result != platform::ERROR_SUCCESS && found->second.result != platform::ERROR_MORE_DATA)
    return {found->second.result, found->second.result, {}};
  batch.names = found->second.names;
  batch.available = found->second.available;
  return {found->second.result, 0, {}};
}

uint32_t FakeNetwork::FindFirst(const std::string& uncPattern) {
  std::lock_guard lock(mutex_);
  lookups_.push_back(uncPattern);
  const size_t split = uncPattern.rfind('\\');
  const std::string directory = uncPattern.substr(0, split + 1);
  const std::string pattern = uncPattern.substr(split + 1);
  for (const std::string& file : files_) {
    if (file == uncPattern) return platform::ERROR_SUCCESS;
    if (file.size() > directory.size() && file.compare(0, directory.size(), directory) == 0 &&
        file.find('\\', directory.size()) == std::string::npos &&
        platform::WildcardMatch(pattern, file.substr(directory.size())))
      return platform::ERROR_SUCCESS;
  }
  return platform::ERROR_FILE_NOT_FOUND;
}

void FakeNetwork::AddNotice(const std::string& line) {
  std::lock_guard lock(mutex_);
  notices_.push_back(line);
}

std::vector<std::string> FakeNetwork::TakeNotices() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> taken;
  taken.swap(notices_);
  return taken;
}
