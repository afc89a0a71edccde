// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/AsciiCase.h"
#include "network/remote/Protocol.h"

// What one helper found that every other helper should know (names that discovery learned, hosts
// found unreachable), kept by the program in the order it came so that each helper is handed
// what it has not been told yet, with its next request. A bounded number of hosts in the run: a
// helper that makes up names cannot make the program grow without end. A host told again with
// another finding is kept again, and the later one wins; told again the same, it is not handed
// out twice.
namespace platform::remote {

inline std::string KeyOf(const LearnedName& name) { return AsciiLower(name.name); }
inline bool SameFinding(const LearnedName& one, const LearnedName& other) {
  return one.address == other.address;
}
inline std::string KeyOf(const HostVerdict& verdict) { return AsciiLower(verdict.host); }
inline bool SameFinding(const HostVerdict& one, const HostVerdict& other) {
  return one.error == other.error && one.report == other.report;
}

template <typename Item>
class HandedOn {
 public:
  static constexpr size_t kMaximumHosts = 16384;

  // How many findings were kept before and after these.
  std::pair<size_t, size_t> Add(const std::vector<Item>& items) {
    std::lock_guard lock(mutex_);
    const size_t before = items_.size();
    for (const Item& item : items) {
      // Hosts compare as the gate compares them.
      const std::string key = KeyOf(item);
      const auto known = latest_.find(key);
      if (known != latest_.end() && SameFinding(items_[known->second], item)) continue;
      if (known == latest_.end() && latest_.size() >= kMaximumHosts) continue;
      if (known != latest_.end() && items_.size() >= 2 * kMaximumHosts) continue;
      latest_[key] = items_.size();
      items_.push_back(item);
    }
    return {before, items_.size()};
  }

  // At most `most` findings from the `from`th on.
  std::vector<Item> Since(size_t from, size_t most) const {
    std::lock_guard lock(mutex_);
    if (from >= items_.size()) return {};
    const size_t end = std::min(items_.size(), from + most);
    return {items_.begin() + static_cast<std::ptrdiff_t>(from),
            items_.begin() + static_cast<std::ptrdiff_t>(end)};
  }

  // Distinct hosts so far.
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return latest_.size();
  }

 private:
  mutable std::mutex mutex_;
  // Where each host's latest finding stands.
  std::map<std::string, size_t> latest_;
  std::vector<Item> items_;
};

}  // namespace platform::remote
