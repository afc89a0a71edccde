// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/SharedHostGate.h"

#include "base/AsciiCase.h"

namespace platform::remote {
SharedHostGate::SharedHostGate(const gate::SmbOptions& options)
    : gate_(gate::GateOptions(options), gate::ReadSambaClientSettings()) {}

uint32_t SharedHostGate::Check(const std::string& host, std::string* urlAddress) {
  // The name as asked: the same host in another case is probed again at worst, and the gate's
  // own verdicts ignore case anyway.
  const std::string& key = host;
  std::promise<Verdict> deciding;
  std::shared_future<Verdict> verdict;
  bool decides = false;
  {
    std::lock_guard lock(mutex_);
    auto found = deciding_.find(key);
    if (found == deciding_.end()) {
      verdict = deciding.get_future().share();
      deciding_.emplace(key, verdict);
      decides = true;
    } else {
      verdict = found->second;
    }
  }
  if (decides) {
    std::string address;
    const uint32_t error = gate_.Check(host, &address);
    deciding.set_value({error, address});
    std::lock_guard lock(mutex_);
    deciding_.erase(key);
  }
  const Verdict& decided = verdict.get();
  if (urlAddress) *urlAddress = decided.second;
  return decided.first;
}

void SharedHostGate::Learn(const std::string& name, const std::string& address) {
  {
    // Names compare as the gate compares them; one learned again takes its new address.
    std::lock_guard lock(mutex_);
    const std::string key = AsciiLower(name);
    if (learned_.count(key) == 0) {
      if (learned_.size() >= kMaximumLearnedNames) return;
      learned_.insert(key);
    }
  }
  gate_.Learn(name, address);
}

size_t SharedHostGate::LearnedNames() const {
  std::lock_guard lock(mutex_);
  return learned_.size();
}

}  // namespace platform::remote
