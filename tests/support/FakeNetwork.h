// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetworkBackend.h"

// A scripted network for the tests of the services built on NetworkBackend: every level is a
// list of cursor answers, every server a list of share names, every existing UNC path a string.
// It records what was asked of it so that tests can check what a caller passed on. It is not a
// network model: the simulated network covers walks over whole trees.
class FakeNetwork : public platform::NetworkBackend {
 public:
  // One answer of a level's cursor: an entry (result 0) or any other status.
  struct Read {
    platform::CallStatus status;
    platform::NetEntry entry;
  };
  struct Level {
    platform::CallStatus open;
    std::vector<Read> reads;
  };
  struct SharesNT {
    std::vector<std::u16string> names;
    size_t perCall = SIZE_MAX;
    platform::CallStatus failure;  // a non-zero result fails every call
  };
  struct Shares9x {
    std::vector<std::string> names;
    uint16_t available = 0;
    uint32_t result = 0;
  };
  struct ShareCallNT {
    std::u16string server;
    uint32_t resumeHandle;
  };

  static Read Entry(platform::NetEntry entry);
  static Read Status(uint32_t result, uint32_t lastError = 0,
                     std::optional<platform::ExtendedError> extended = std::nullopt);
  static platform::NetEntry MakeEntry(uint32_t displayType, const std::string& remoteName, uint32_t usage = 0,
                                      const std::string& provider = "Fake");

  // A level is keyed by its parent's backend key (its remote name when the key is empty), the
  // root by "". A parent without a level has no children.
  void SetLevel(const std::string& parentKey, Level level);
  void SetSharesNT(const std::u16string& server, SharesNT shares);
  void SetShares9x(const std::string& server, Shares9x shares);
  void AddFile(const std::string& uncPath);
  // Lines for ERROR.log that the next TakeNotices hands out.
  void AddNotice(const std::string& line);

  std::vector<platform::NetEntry> OpenedParents() const;  // the root as an empty entry
  std::vector<ShareCallNT> ShareCallsNT() const;
  std::vector<std::string> ShareCalls9x() const;
  std::vector<std::string> Lookups() const;

  platform::CallStatus OpenEnum(const platform::NetEntry* parent,
                                std::unique_ptr<platform::EnumCursor>& cursor) override;
  platform::CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                   platform::ShareBatchNT& batch) override;
  platform::CallStatus ShareEnum9x(const std::string& server, platform::ShareBatch9x& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;
  std::vector<std::string> TakeNotices() override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Level> levels_;
  std::map<std::u16string, SharesNT> sharesNT_;
  std::map<std::string, Shares9x> shares9x_;
  std::vector<std::string> files_;
  std::vector<platform::NetEntry> openedParents_;
  std::vector<ShareCallNT> shareCallsNT_;
  std::vector<std::string> shareCalls9x_;
  std::vector<std::string> lookups_;
  std::vector<std::string> notices_;
};
