// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"
#include "network/remote/HelperArguments.h"

extern char** environ;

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

// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
};

int Spawn(const std::string& program, const std::vector<std::string>& arguments, int socket,
          pid_t& processId) {
  SpawnSetup setup;
  sigset_t signals;
  ::sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&setup.attributes, &signals);
  ::sigfillset(&signals);
  ::posix_spawnattr_setsigdefault(&setup.attributes, &signals);
  // A group of its own, so that ending the helper ends what it started (the browse child).
  ::posix_spawnattr_setpgroup(&setup.attributes, 0);
  ::posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  for (int standard = 0; standard < 3; ++standard)
    ::posix_spawn_file_actions_addopen(&setup.actions, standard, "/dev/null",
                                       standard == 0 ? O_RDONLY : O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions, socket, kHelperSocket);
  ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, kHelperSocket + 1);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return ::posix_spawn(&processId, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                       environ);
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
  const int spawned = helperEnd < 0 ? errno : Spawn(program, arguments, helperEnd, processId);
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
  const FrameResult received = channel_.Receive(payload, FrameChannel::Clock::now() + bound);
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
                                gate::HostReachability& gate, std::chrono::milliseconds bound,
                                std::vector<std::string>* notices) {
  if (!alive_) return CallOutcome::Ended;
  std::string payload = EncodeMessage(request);
  if (payload.empty()) return Fail("the request breaks the protocol's bounds");
  auto deadline = FrameChannel::Clock::now() + bound;
  const FrameResult sent = channel_.Send(payload, deadline);
  WipeBuffer(payload);
  if (sent != FrameResult::Done) return Fail(End());
  const MessageKind replyKind = ReplyKindOf(request.kind);
  size_t noticesLeft = kMaximumNoticesPerReply;
  size_t learnedLeft = kMaximumLearnedPerReply;
  for (;;) {
    std::string frame;
    const FrameResult received = channel_.Receive(frame, deadline);
    if (received == FrameResult::TimedOut) {
      End();
      return Fail("stopped answering for " + std::to_string(bound.count()) + " ms");
    }
    if (received == FrameResult::Closed || received == FrameResult::Failed)
      return Fail(End());
    std::optional<Message> message;
    if (received == FrameResult::Done) message = DecodeMessage(frame);
    if (!message) {
      End();
      return Fail("sent a malformed reply");
    }
    if (message->kind == replyKind) {
      reply = std::move(*message);
      return CallOutcome::Answered;
    }
    if (message->kind == MessageKind::GateLearn) {
      if (learnedLeft-- == 0) {
        End();
        return Fail("sent more learned names than one call finds");
      }
      if (message->text.size() <= kMaximumLearnedName &&
          message->address.size() <= kMaximumLearnedAddress)
        gate.Learn(message->text, message->address);
    } else if (message->kind == MessageKind::Notice) {
      if (noticesLeft-- == 0) {
        End();
        return Fail("sent more notices than one call leaves");
      }
      if (message->text.size() > kMaximumNoticeLength) {
        message->text.resize(kMaximumNoticeLength - 1);
        message->text += '\n';
      }
      if (notices != nullptr) notices->push_back(std::move(message->text));
    } else if (message->kind == MessageKind::GateCheck) {
      Message verdict;
      verdict.kind = MessageKind::GateVerdict;
      verdict.number = gate.Check(message->text, &verdict.address);
      if (verdict.number == ERROR_BAD_NETPATH) verdict.text = gate.NotFoundReport(message->text);
      if (channel_.Send(EncodeMessage(verdict), FrameChannel::Clock::now() + bound) !=
          FrameResult::Done)
        return Fail(End());
    } else {
      End();
      return Fail("sent a malformed reply");
    }
    // The helper is working, and the program's gate took its own time: the bound starts again.
    deadline = FrameChannel::Clock::now() + bound;
  }
}

}  // namespace platform::remote
