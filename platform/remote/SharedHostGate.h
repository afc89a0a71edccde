// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/gate/HostGate.h"

// The program's one gate, asked by every helper: a host's reachability is decided once for all
// of them. While one helper's question about a host is being decided, the same question from
// another helper waits for that verdict instead of probing the host again. It adds nothing to
// the gate's rules; the verdicts and their lifetimes are the gate's.
namespace platform::remote {

class SharedHostGate : public gate::HostReachability {
 public:
  explicit SharedHostGate(const gate::SmbOptions& options);

  uint32_t Check(const std::string& host, std::string* urlAddress = nullptr) override;
  void Learn(const std::string& name, const std::string& address) override;
  std::string NotFoundReport(const std::string& host) override { return gate_.NotFoundReport(host); }

 private:
  using Verdict = std::pair<uint32_t, std::string>;

  gate::HostGate gate_;
  std::mutex mutex_;
  std::map<std::string, std::shared_future<Verdict>> deciding_;
};

}  // namespace platform::remote
