// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <mutex>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/AsciiCase.h"
#include "network/remote/Protocol.h"

// The names that discovery learned in one helper, kept by the program in the order they came so
// that every other helper is handed those it has not been told yet, with its next request. A
// bounded number of names in the run: a helper that makes up names cannot make the program grow
// without end. A name learned again at another address is kept again, and the later one wins;
// learned again at the same address, it is not handed out twice.
namespace platform::remote {

class LearnedNames {
 public:
  static constexpr size_t kMaximumNames = 16384;

  // How many names were kept before and after these.
  std::pair<size_t, size_t> Add(const std::vector<LearnedName>& names) {
    std::lock_guard lock(mutex_);
    const size_t before = names_.size();
    for (const LearnedName& name : names) {
      // Names compare as the gate compares them.
      const std::string key = AsciiLower(name.name);
      const auto known = keys_.find(key);
      if (known != keys_.end() && known->second == name.address) continue;
      if (known == keys_.end() && keys_.size() >= kMaximumNames) continue;
      if (known != keys_.end() && names_.size() >= 2 * kMaximumNames) continue;
      keys_[key] = name.address;
      names_.push_back(name);
    }
    return {before, names_.size()};
  }

  // At most `most` names from the `from`th on.
  std::vector<LearnedName> Since(size_t from, size_t most) const {
    std::lock_guard lock(mutex_);
    if (from >= names_.size()) return {};
    const size_t end = std::min(names_.size(), from + most);
    return {names_.begin() + static_cast<std::ptrdiff_t>(from),
            names_.begin() + static_cast<std::ptrdiff_t>(end)};
  }

  // Distinct names so far.
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return keys_.size();
  }

 private:
  mutable std::mutex mutex_;
  // The address each name was learned at last.
  std::map<std::string, std::string> keys_;
  std::vector<LearnedName> names_;
};

}  // namespace platform::remote
