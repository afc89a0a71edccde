// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ThreadNotices.h"
#include "network/remote/HelperLauncher.h"
#include "network/remote/HelperPool.h"
#include "network/remote/RemoteNetwork.h"
#include "network/remote/SharedHostGate.h"

// The network backend of the program's process: each call is sent to a network helper, which
// answers it with the SMB backend as that would answer in process. Calls from the thread that
// made the backend (the dialog's), and those made for it while it waits (ForegroundCallScope),
// have a helper of their own, so that a proof or a browser level never waits behind the search;
// calls from other threads share a pool. The provider's sources
// and the workgroup levels keep state between calls (what the sources answered, what discovery
// found, the survey in use), so those calls of the search all go to the pool's first helper, and
// so does the survey's quick start (BeginSurvey), whose discovery window that helper keeps open
// for the SurveySources that follows; the pool's other helpers never open a window of their own.
// The calls about one server go to the helper that listed it while that one is free. A helper
// that ends or stops answering fails the call in progress with ERROR_HELPER_STOPPED and a line on
// standard error that names the call's server, and a fresh helper takes its place.
//
// What the user typed into the password prompt is kept here for the run, in memory of its own,
// and handed to each helper before its next call, so that every helper (one started later in
// place of one that died too) opens that share with it; credentials forgotten since are taken
// back the same way. The lines for ERROR.log that the helpers send with their replies go to the
// thread that made the call, in the order its calls were answered. It stores nothing itself.
namespace platform::remote {

class RemoteBackend : public NetworkBackend {
 public:
  explicit RemoteBackend(RemoteOptions options);
  ~RemoteBackend() override;

  // Empty when the helper program was found, else why not.
  const std::string& InitializationError() const { return initializationError_; }

  CallStatus OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) override;
  CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                         ShareBatchNT& batch) override;
  CallStatus ShareEnum9x(const std::string& server, ShareBatch9x& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;
  std::vector<NetEntry> BeginSurvey() override;
  SourceSurvey SurveySources() override;
  void UseSurvey(SourceSurvey survey) override;
  int Concurrency() const override { return static_cast<int>(searchPool_.Size()); }
  void AbandonCalls() override { searchPool_.Abandon(); }
  void ResumeCalls() override { searchPool_.Resume(); }
  uint32_t SupplyCredentials(const std::string& uncPath, const Credentials* credentials) override;
  uint32_t RememberCredentials(const std::string& uncPath) override;
  std::vector<std::string> TakeNotices() override;

  // The helpers running now: the dialog's first, then the search's.
  std::vector<pid_t> HelperProcessIds();

 private:
  enum class Exchange { Answered, Failed, Abandoned };
  // Sends the request to a helper and waits for its reply. `about` names the call's server for
  // the line that says the helper ended.
  // server: the server that the call is about, for the pool's routing (empty: none); listing:
  // the call lists its shares.
  Exchange Ask(const Message& request, SlotChoice choice, const std::string& about,
               Message& reply, const std::string& server = {}, bool listing = false);
  CallStatus FailedStatus(Exchange exchange) const;
  // Brings the helper's credentials up to what the user supplied, before a call.
  CallOutcome HandCredentials(HelperProcess& helper, gate::HostReachability& gate,
                              std::vector<std::string>& notices);

  struct SuppliedShare {
    std::string uncPath;
    // Shared with the messages that hand it over: none of them copies the password.
    std::shared_ptr<const Credentials> credentials;
  };

  RemoteOptions options_;
  std::thread::id dialogThread_;
  std::string initializationError_;
  SharedHostGate gate_;
  HelperLauncher launcher_;
  HelperPool dialogPool_;
  HelperPool searchPool_;

  std::mutex credentialsMutex_;
  // By "server\share", folded to lower case as the servers compare them.
  std::map<std::string, SuppliedShare> supplied_;
  uint64_t suppliedVersion_ = 0;

  ThreadNotices notices_;
};

}  // namespace platform::remote
