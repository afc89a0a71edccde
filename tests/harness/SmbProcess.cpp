// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/SmbProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace smbtest {

ArgumentVector::ArgumentVector(const std::vector<std::string>& strings) {
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool overridden = false;
    for (const std::string& added : extra)
      if (added.compare(0, name.size() + 1, name + "=") == 0) overridden = true;
    if (!overridden) result.push_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// Everything a child does between fork and exec is async-signal-safe: the vectors are built
// before the fork.
// Descriptors above standard error are closed: a daemon that kept the test's pipes or a lock
// file open would hold its reader or the lock for as long as it lives.
void ExecChild(const std::vector<char*>& arguments, const std::vector<char*>& environment) {
  ::close_range(3, ~0U, 0);
  ::execvpe(arguments[0], arguments.data(), environment.data());
  ::_exit(127);
}

namespace {

bool ProcessGone(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  // A zombie whose parent is gone waits for init to reap it; it no longer runs.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = content.rfind(')');
  return close == std::string::npos || (close + 2 < content.size() && content[close + 2] == 'Z');
}

}  // namespace

bool IsRoot() { return ::geteuid() == 0; }

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                         const std::vector<std::string>& environment,
                         const std::string& standardInput, const std::function<bool()>& inChild) {
  CommandResult result;
  int output[2];
  int input[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return result;
  if (::pipe2(input, O_CLOEXEC) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return result;
  }
  const ArgumentVector arguments(argv);
  const std::vector<std::string> environmentStrings = EnvironmentWith(environment);
  const ArgumentVector environmentPointers(environmentStrings);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    ::dup2(output[1], 2);
    if (inChild && !inChild()) ::_exit(126);
    ExecChild(arguments.pointers, environmentPointers.pointers);
  }
  ::close(output[1]);
  ::close(input[0]);
  if (child < 0) {
    ::close(output[0]);
    ::close(input[1]);
    return result;
  }
  // Small inputs (passwords, rule sets) fit into the pipe's buffer at once.
  if (!standardInput.empty())
    [[maybe_unused]] ssize_t written = ::write(input[1], standardInput.data(), standardInput.size());
  ::close(input[1]);

  const auto deadline = Clock::now() + bound;
  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd reading{output[0], POLLIN, 0};
    if (::poll(&reading, 1, 20) == 1) {
      char buffer[4096];
      const ssize_t count = ::read(output[0], buffer, sizeof buffer);
      if (count > 0) result.output.append(buffer, static_cast<size_t>(count));
    }
    exited = ::waitpid(child, &status, WNOHANG) == child;
    if (!exited && Clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(-child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
  }
  // Whatever the command wrote before it exited is still in the pipe.
  ::fcntl(output[0], F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(output[0], buffer, sizeof buffer)) > 0)
    result.output.append(buffer, static_cast<size_t>(count));
  ::close(output[0]);
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

pid_t SpawnDaemon(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& logFile) {
  const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || null < 0) {
    if (log >= 0) ::close(log);
    if (null >= 0) ::close(null);
    return -1;
  }
  const ArgumentVector arguments(argv);
  const std::vector<std::string> environmentStrings = EnvironmentWith(environment);
  const ArgumentVector environmentPointers(environmentStrings);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::dup2(null, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ExecChild(arguments.pointers, environmentPointers.pointers);
  }
  ::close(log);
  ::close(null);
  return child;
}

bool IsChildRunning(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, WNOHANG) == 0;
}

bool CommandLineMentions(pid_t pid, const std::string& text) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string commandLine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& character : commandLine)
    if (character == '\0') character = ' ';
  return commandLine.find(text) != std::string::npos;
}

void StopProcess(pid_t pid, ProcessRelation relation, std::chrono::milliseconds bound) {
  if (pid <= 1) return;
  if (relation == ProcessRelation::ChildGroupLeader) {
    // The leader stays unreaped (a zombie) until the group is cleared, so that its number, which
    // is also the group's, cannot be handed to an unrelated process meanwhile.
    const auto exited = [pid] {
      siginfo_t info{};
      return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == pid;
    };
    ::kill(-pid, SIGTERM);
    if (!WaitUntil(exited, bound)) ::kill(-pid, SIGKILL);
    // Connection processes of the group may outlive their leader by a moment.
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return;
  }
  ::kill(pid, SIGTERM);
  if (!WaitUntil([&] { return ProcessGone(pid); }, bound)) {
    ::kill(pid, SIGKILL);
    WaitUntil([&] { return ProcessGone(pid); }, 2s);
  }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  while (true) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace smbtest
