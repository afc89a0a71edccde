// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "network/remote/FrameChannel.h"
#include "network/remote/Protocol.h"

// One running network helper: its process, in a process group of its own, and the program's end
// of its socket. A call sends one request and reads its one reply; the helper asks nothing back
// in between. A helper that closes its socket, breaks the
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

  // bound: how long the helper may take to answer. A reply that does not answer the request's
  // kind breaks the protocol. The reply's notices longer than a line of the log are cut to one.
  // onSent, when given, is called once the request is sent, before the reply is read.
  CallOutcome Call(const Message& request, Message& reply, std::chrono::milliseconds bound,
                   const std::function<void()>& onSent = {});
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

  // What the owner has handed this helper with its requests: the owner's bookkeeping, kept with
  // the helper so that a helper started in place of this one is handed everything anew. Used by
  // one call at a time.
  struct Handed {
    // The version of each share's credentials that the helper holds, by the owner's key.
    std::map<std::string, uint64_t> shares;
    // How many of the owner's learned names and unreachable hosts the helper has been told.
    size_t learned = 0;
    size_t verdicts = 0;
  };
  Handed& HandedOver() { return handed_; }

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
  Handed handed_;
};

}  // namespace platform::remote
