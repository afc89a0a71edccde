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
#include "network/remote/HandedOn.h"

// The network backend of the program's process: each call is sent to a network helper, which
// answers it with the SMB backend as that would answer in process. Calls from the thread that
// made the backend (the dialog's), and those made for it while it waits (ForegroundCallScope),
// have a helper of their own, so that a proof or a browser level never waits behind the search;
// calls from other threads share a pool, where each thread keeps one helper for all its calls, in
// the order it makes them. The survey and the levels above the servers are built from what the
// sources answered, which the helper that asked them keeps: those calls go to the pool's first
// helper, the only one that opens a discovery window. The survey's lines and answers come to the
// program; the survey itself stays in that helper, which is told to use it or drop it. All of the
// search's helpers start when its survey begins, side by side; when the browse has named the
// servers, the pool starts as many more as they need, up to its size. A helper that ends or stops
// answering fails the call in progress with ERROR_HELPER_STOPPED and a line on standard error
// that names the call's server, and a fresh helper takes its place.
//
// A helper never asks the program anything in the middle of a call: what it needs goes with the
// request. What the user typed into the password prompt is kept here for the run, in memory of
// its own, and handed to each helper once, with its next request (to a helper started later in
// place of one that died too); credentials forgotten since are taken back the same way. The
// names that discovery learned in the first helper come back in its replies and are handed on
// to the others, so that a server that only discovery found is reached from every helper. Each
// helper decides reachability with a gate of its own; a host that one helper found unreachable
// is handed on the same way, so that it costs its bound once. The lines for ERROR.log that the helpers
// send with their replies go to the thread that made the call, in the order its calls were
// answered. It stores nothing itself.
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
  // Sends the request, with what the helper has not been handed yet, to a helper and waits for
  // its reply. `about` names the call's server for the line that says the helper ended.
  Exchange Ask(Message& request, SlotChoice choice, const std::string& about, Message& reply);
  CallStatus FailedStatus(Exchange exchange) const;
  bool ForDialog() const;
  // Adds to the request what the helper has not been handed yet; what the helper holds once it
  // has answered.
  HelperProcess::Handed HandOver(HelperProcess& helper, Message& request);
  // The search's survey begins: its threads are bound afresh and its helpers start.
  void BeginSearch();
  // The survey named this many servers: the pool starts helpers for them.
  void StartHelpersFor(size_t servers);

  struct SuppliedShare {
    std::string uncPath;
    // Shared with the messages that hand it over: none of them copies the password.
    std::shared_ptr<const Credentials> credentials;
    // Which answer for the share this is: a helper holds the answer it was handed last.
    uint64_t version = 0;
  };

  RemoteOptions options_;
  std::thread::id dialogThread_;
  std::string initializationError_;
  HelperLauncher launcher_;
  HelperPool dialogPool_;
  HelperPool searchPool_;
  HandedOn<LearnedName> learned_;
  HandedOn<HostVerdict> verdicts_;

  std::mutex credentialsMutex_;
  // By "server\share", folded to lower case as the servers compare them.
  std::map<std::string, SuppliedShare> supplied_;
  uint64_t suppliedVersion_ = 0;

  std::mutex surveyMutex_;
  // BeginSurvey was called and its SurveySources has not followed yet.
  bool surveyBegun_ = false;

  ThreadNotices notices_;
};

}  // namespace platform::remote
