// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "network/gate/HostGate.h"
#include "network/gate/NetworkOptions.h"
#include "network/remote/Protocol.h"

// The gate of one helper: it decides reachability itself, in the helper, without asking the
// program. Since the program sends each thread's calls, and so each server's, to one helper, a
// silent host costs its bound once there. What discovery learns here, and the hosts found
// unreachable here, are kept for the reply, for the program to hand on to its other helpers;
// what they found comes in with the requests.
namespace platform::remote {

class HelperGate : public gate::HostReachability {
 public:
  explicit HelperGate(const gate::SmbOptions& options);

  uint32_t Check(const std::string& host, std::string* urlAddress = nullptr) override;
  // Learned by this helper's discovery: also told to the program with the next reply.
  void Learn(const std::string& name, const std::string& address) override;
  std::string NotFoundReport(const std::string& host) override;

  // Learned or found unreachable by another helper, handed over with a request.
  virtual void Adopt(const std::vector<LearnedName>& names);
  virtual void AdoptVerdicts(const std::vector<HostVerdict>& verdicts);
  // What this helper learned and found unreachable since the last take, at most one reply's
  // worth; the rest waits for the next reply.
  std::vector<LearnedName> TakeLearned();
  std::vector<HostVerdict> TakeVerdicts();

  // Names kept for the program at most: beyond them a flood of names is dropped.
  static constexpr size_t kMaximumWaiting = 4 * kMaximumLearnedPerMessage;

 protected:
  // The verdict itself, from the gate's own verdicts or by probing the host.
  virtual uint32_t Decide(const std::string& host, std::string* urlAddress) {
    return gate_.Check(host, urlAddress);
  }

 private:
  gate::HostGate gate_;
  std::mutex mutex_;
  std::vector<LearnedName> waiting_;
  std::vector<HostVerdict> waitingVerdicts_;
  // The finding about each host that the program has, from this helper or handed to it: a
  // verdict kept by the gate is not told again at every call.
  std::map<std::string, uint32_t> told_;
};

}  // namespace platform::remote
