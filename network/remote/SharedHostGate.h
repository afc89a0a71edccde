// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "network/gate/HostGate.h"

// The program's one gate, asked by every helper: a host's reachability is decided once for all
// of them. While one helper's question about a host is being decided, the same question from
// another helper waits for that verdict instead of probing the host again. It adds nothing to
// the gate's rules; the verdicts and their lifetimes are the gate's. What the helpers say that
// discovery learned it passes on for a bounded number of names in the run: a helper that makes
// up names cannot make the program grow without end.
namespace platform::remote {

class SharedHostGate : public gate::HostReachability {
 public:
  explicit SharedHostGate(const gate::SmbOptions& options);

  uint32_t Check(const std::string& host, std::string* urlAddress = nullptr) override;
  void Learn(const std::string& name, const std::string& address) override;
  std::string NotFoundReport(const std::string& host) override { return gate_.NotFoundReport(host); }

  static constexpr size_t kMaximumLearnedNames = 16384;
  // The names learned in the run so far.
  size_t LearnedNames() const;

 private:
  using Verdict = std::pair<uint32_t, std::string>;

  gate::HostGate gate_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_future<Verdict>> deciding_;
  std::set<std::string> learned_;
};

}  // namespace platform::remote
