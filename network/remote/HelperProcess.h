// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "network/remote/FrameChannel.h"
#include "network/remote/Protocol.h"
#include "network/gate/HostReachability.h"

// One running network helper: its process, in a process group of its own, and the program's end
// of its socket. A call sends one request and reads until its reply, answering the helper's gate
// questions from the program's gate on the way. A helper that closes its socket, breaks the
// protocol or stays silent past the bound is ended there and then; the call says why, and the
// helper is not used again. It does not restart itself: its owner starts another.
namespace platform::remote {

enum class CallOutcome { Answered, Ended, Interrupted };

class HelperProcess {
 public:
  // Starts the program with its arguments; null with why on failure. The socket is the only
  // descriptor that the helper inherits; it gets /dev/null for the standard ones, the default
  // disposition of every signal and an empty signal mask.
  static std::unique_ptr<HelperProcess> Start(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              std::string& error);
  // Reads the helper's hello: the right protocol, and a backend that could start. False with
  // why otherwise; the helper is then ended.
  bool AwaitHello(std::chrono::milliseconds bound, std::string& error);
  // Ends the helper at once (SIGKILL to its group) and reaps it.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // bound: how long the helper may stay silent, counted anew from each of its frames. The lines
  // for ERROR.log that the helper sends before its reply go to notices, in their order.
  CallOutcome Call(const Message& request, Message& reply, gate::HostReachability& gate,
                   std::chrono::milliseconds bound, std::vector<std::string>* notices = nullptr);
  // From another thread while a call runs or the hello is awaited: the helper is ended, and the
  // call returns Interrupted or the hello fails.
  void Interrupt();

  // False once the helper ended or was interrupted: it serves no further call.
  bool Usable() const { return alive_ && !interrupted_; }
  // Interrupt was called: whatever failed since failed for that reason.
  bool Interrupted() const { return interrupted_; }
  // Why the helper ended, after a call that returned Ended.
  const std::string& EndReason() const { return endReason_; }
  pid_t ProcessId() const { return processId_; }

  // Which of the user's credentials the owner has handed this helper: the owner's bookkeeping,
  // kept with the helper so that it goes when the helper goes. Used by one call at a time.
  struct HandedCredentials {
    uint64_t version = 0;
    std::set<std::string> shares;
  };
  HandedCredentials& Handed() { return handed_; }

 private:
  HelperProcess(pid_t processId, int descriptor) : processId_(processId), channel_(descriptor) {}
  // Kills and reaps the helper and whatever it started; says how it ended.
  std::string End();
  CallOutcome Fail(std::string reason);

  pid_t processId_;
  FrameChannel channel_;
  std::atomic<bool> alive_{true};
  std::string endReason_;
  std::atomic<bool> interrupted_{false};
  // Guards the reaping against an interruption from another thread: a reaped process id may
  // already belong to somebody else.
  std::mutex reapMutex_;
  bool reaped_ = false;
  HandedCredentials handed_;
};

}  // namespace platform::remote
