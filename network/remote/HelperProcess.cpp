// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/SpawnProgram.h"
#include "platform/Errors.h"
#include "network/remote/HelperArguments.h"

namespace platform::remote {
namespace {

std::string DescribeStatus(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  }
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::Start(const std::string& program,
                                                    const std::vector<std::string>& arguments,
                                                    std::string& error) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    error = std::string("no socket for the network helper: ") + std::strerror(errno);
    return nullptr;
  }
  // The helper's end must not already be descriptor 3: a dup2 onto itself would keep its
  // close-on-exec flag.
  int helperEnd = sockets[1];
  if (helperEnd <= kHelperSocket) {
    helperEnd = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, kHelperSocket + 1);
    ::close(sockets[1]);
  }
  pid_t processId = 0;
  // A group of its own, so that ending the helper ends what it started (the browse program).
  const int spawned =
      helperEnd < 0 ? errno
                    : host::SpawnProgram(program, arguments, {{helperEnd, kHelperSocket}}, processId,
                                         host::ProcessGroup::Own);
  if (helperEnd >= 0) ::close(helperEnd);
  if (spawned != 0) {
    ::close(sockets[0]);
    error = "the network helper " + program + " could not be started: " + std::strerror(spawned);
    return nullptr;
  }
  return std::unique_ptr<HelperProcess>(new HelperProcess(processId, sockets[0]));
}

bool HelperProcess::AwaitHello(std::chrono::milliseconds bound, std::string& error) {
  std::string payload;
  const FrameResult received = channel_.Receive(payload, Deadline::After(bound));
  std::optional<Message> hello;
  if (received == FrameResult::Done) hello = DecodeMessage(payload);
  if (!hello || hello->kind != MessageKind::Hello) {
    const bool silent = received == FrameResult::TimedOut;
    const std::string how = End();
    error = silent ? "the network helper did not say hello within " +
                         std::to_string(bound.count()) + " ms"
                   : "the network helper did not start: " + how;
    return false;
  }
  if (hello->version != kProtocolVersion) {
    End();
    error = "the network helper speaks version " + std::to_string(hello->version) +
            " of its protocol, not " + std::to_string(kProtocolVersion);
    return false;
  }
  if (!hello->text.empty()) {
    End();
    error = hello->text;
    return false;
  }
  return true;
}

HelperProcess::~HelperProcess() { End(); }

std::string HelperProcess::End() {
  std::lock_guard lock(reapMutex_);
  alive_ = false;
  if (reaped_) return endReason_;
  // A helper that ended by itself is a zombie, which the signal leaves as it is: its status
  // still says how it ended.
  ::kill(-processId_, SIGKILL);
  int status = 0;
  while (::waitpid(processId_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return DescribeStatus(status);
}

void HelperProcess::Interrupt() {
  interrupted_ = true;
  std::lock_guard lock(reapMutex_);
  if (!reaped_) ::kill(-processId_, SIGKILL);
}

CallOutcome HelperProcess::Fail(std::string reason) {
  endReason_ = std::move(reason);
  if (interrupted_) {
    End();
    return CallOutcome::Interrupted;
  }
  return CallOutcome::Ended;
}

CallOutcome HelperProcess::Call(const Message& request, Message& reply,
                                std::chrono::milliseconds bound,
                                const std::function<void()>& onSent) {
  if (!alive_) return CallOutcome::Ended;
  std::string payload = EncodeMessage(request);
  if (payload.empty()) return Fail("the request breaks the protocol's bounds");
  const Deadline deadline = Deadline::After(bound);
  const FrameResult sent = channel_.Send(payload, deadline);
  WipeBuffer(payload);
  if (sent != FrameResult::Done) return Fail(End());
  if (onSent) onSent();
  std::string frame;
  const FrameResult received = channel_.Receive(frame, deadline);
  if (received == FrameResult::TimedOut) {
    End();
    return Fail("stopped answering for " + std::to_string(bound.count()) + " ms");
  }
  if (received == FrameResult::Closed || received == FrameResult::Failed) return Fail(End());
  std::optional<Message> message;
  if (received == FrameResult::Done) message = DecodeMessage(frame);
  if (!message || message->kind != MessageKind::Reply || message->answers != request.kind) {
    End();
    return Fail("sent a malformed reply");
  }
  for (std::string& notice : message->notices) {
    if (notice.size() <= kMaximumNoticeLength) continue;
    notice.resize(kMaximumNoticeLength - 1);
    notice += '\n';
  }
  reply = std::move(*message);
  return CallOutcome::Answered;
}

}  // namespace platform::remote
