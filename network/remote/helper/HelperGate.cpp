// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/helper/HelperGate.h"

#include <utility>

#include "base/AsciiCase.h"
#include "network/gate/SambaConfiguration.h"
#include "platform/Errors.h"

namespace platform::remote {

HelperGate::HelperGate(const gate::SmbOptions& options)
    : gate_(gate::GateOptions(options), gate::ReadSambaClientSettings()) {}

uint32_t HelperGate::Check(const std::string& host, std::string* urlAddress) {
  const uint32_t error = Decide(host, urlAddress);
  if (host.size() > kMaximumLearnedName) return error;
  const std::string key = AsciiLower(host);
  std::lock_guard lock(mutex_);
  const auto told = told_.find(key);
  if (told != told_.end() ? told->second == error : error == ERROR_SUCCESS) return error;
  if (told_.size() >= kMaximumWaiting && told == told_.end()) return error;
  told_[key] = error;
  // A reachable verdict costs the next helper one connect: only what cost a bound goes on.
  if (error == ERROR_SUCCESS) return error;
  HostVerdict verdict{host, error, {}};
  if (error == ERROR_BAD_NETPATH) verdict.report = gate_.NotFoundReport(host).substr(0, kMaximumVerdictReport);
  if (waitingVerdicts_.size() < kMaximumWaiting) waitingVerdicts_.push_back(std::move(verdict));
  return error;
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

void HelperGate::AdoptVerdicts(const std::vector<HostVerdict>& verdicts) {
  for (const HostVerdict& verdict : verdicts) {
    gate_.Adopt(verdict.host, verdict.error, verdict.report);
    std::lock_guard lock(mutex_);
    if (told_.size() < kMaximumWaiting || told_.count(AsciiLower(verdict.host)) != 0)
      told_[AsciiLower(verdict.host)] = verdict.error;
  }
}

std::vector<HostVerdict> HelperGate::TakeVerdicts() {
  std::lock_guard lock(mutex_);
  if (waitingVerdicts_.size() <= kMaximumVerdictsPerMessage) return std::exchange(waitingVerdicts_, {});
  std::vector<HostVerdict> taken(waitingVerdicts_.begin(),
                                 waitingVerdicts_.begin() + static_cast<std::ptrdiff_t>(kMaximumVerdictsPerMessage));
  waitingVerdicts_.erase(waitingVerdicts_.begin(),
                         waitingVerdicts_.begin() + static_cast<std::ptrdiff_t>(kMaximumVerdictsPerMessage));
  return taken;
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
