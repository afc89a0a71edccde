// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <thread>
#include <vector>

#include "platform/remote/HelperLauncher.h"
#include "platform/remote/HelperPool.h"
#include "platform/remote/RemoteNetwork.h"
#include "platform/remote/SharedHostGate.h"

// The network backend of the program's process: each call is sent to a network helper, which
// answers it with the SMB backend as that would answer in process. Calls from the thread that
// made the backend (the dialog's) have a helper of their own, so that a proof or a browser level
// never waits behind the search; calls from other threads share a pool. The provider's sources
// and the workgroup levels keep state between calls (what the sources answered, what discovery
// found, the survey in use), so those calls of the search all go to the pool's first helper. A helper that ends or
// stops answering fails the call in progress with ERROR_UNEXP_NET_ERR and a line on standard
// error that names the call's server, and a fresh helper takes its place.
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
  SourceSurvey SurveySources() override;
  void UseSurvey(SourceSurvey survey) override;
  int Concurrency() const override { return static_cast<int>(searchPool_.Size()); }
  void AbandonCalls() override { searchPool_.InterruptBusy(); }

  // The helpers running now: the dialog's first, then the search's.
  std::vector<pid_t> HelperProcessIds();

 private:
  enum class Exchange { Answered, Failed, Abandoned };
  // Sends the request to a helper and waits for its reply. `about` names the call's server for
  // the line that says the helper ended.
  Exchange Ask(const Message& request, SlotChoice choice, const std::string& about,
               Message& reply);
  CallStatus FailedStatus(Exchange exchange) const;

  RemoteOptions options_;
  std::thread::id dialogThread_;
  std::string initializationError_;
  SharedHostGate gate_;
  HelperLauncher launcher_;
  HelperPool dialogPool_;
  HelperPool searchPool_;
};

}  // namespace platform::remote
