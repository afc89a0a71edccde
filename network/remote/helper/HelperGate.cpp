// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/helper/HelperGate.h"

#include <utility>

#include "network/gate/SambaConfiguration.h"

namespace platform::remote {

HelperGate::HelperGate(const gate::SmbOptions& options)
    : gate_(gate::GateOptions(options), gate::ReadSambaClientSettings()) {}

uint32_t HelperGate::Check(const std::string& host, std::string* urlAddress) {
  return gate_.Check(host, urlAddress);
}

std::string HelperGate::NotFoundReport(const std::string& host) { return gate_.NotFoundReport(host); }

void HelperGate::Learn(const std::string& name, const std::string& address) {
  gate_.Learn(name, address);
  // A name the program could not hand on (beyond the protocol's bounds) stays this helper's.
  if (name.size() > kMaximumLearnedName || address.size() > kMaximumLearnedAddress) return;
  std::lock_guard lock(mutex_);
  if (waiting_.size() < kMaximumWaiting) waiting_.push_back({name, address});
}

void HelperGate::Adopt(const std::vector<LearnedName>& names) {
  for (const LearnedName& name : names) gate_.Learn(name.name, name.address);
}

std::vector<LearnedName> HelperGate::TakeLearned() {
  std::lock_guard lock(mutex_);
  if (waiting_.size() <= kMaximumLearnedPerMessage) return std::exchange(waiting_, {});
  std::vector<LearnedName> taken(waiting_.begin(),
                                 waiting_.begin() + static_cast<std::ptrdiff_t>(kMaximumLearnedPerMessage));
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(kMaximumLearnedPerMessage));
  return taken;
}

}  // namespace platform::remote
