// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/Namespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace smbtest {
namespace {

bool Run(const std::vector<std::string>& argv, std::string& error) {
  const CommandResult result = RunCommand(argv, 10s);
  if (result.exitCode == 0) return true;
  std::string line;
  for (const std::string& word : argv) line += word + " ";
  error = line + "failed: " + result.output;
  return false;
}

}  // namespace

NamespaceEntry::NamespaceEntry(const std::string& space, NamespaceMounts mounts)
    : space_(space), mounts_(std::move(mounts)) {
  if (!space.empty()) handle_ = ::open(("/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
}

NamespaceEntry::~NamespaceEntry() {
  if (handle_ >= 0) ::close(handle_);
}

bool NamespaceEntry::EnterNetwork() const {
  return space_.empty() || ::setns(handle_, CLONE_NEWNET) == 0;
}

bool NamespaceEntry::Enter() const {
  if (space_.empty()) return true;
  if (::setns(handle_, CLONE_NEWNET) != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
  // Nothing mounted here reaches the machine's namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  ::umount2("/sys", MNT_DETACH);
  if (::mount(space_.c_str(), "/sys", "sysfs", 0, nullptr) != 0) return false;
  if (mounts_.privateRun && ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) return false;
  for (const auto& [source, target] : mounts_.binds) {
    if (target.compare(0, 5, "/run/") == 0) ::mkdir(target.c_str(), 0755);
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  }
  return true;
}

pid_t LaunchInNamespace(const std::string& space, const std::vector<std::string>& argv,
                        const std::string& logPath, const std::vector<std::string>& environment,
                        const NamespaceMounts& mounts) {
  const NamespaceEntry entry(space, mounts);
  if (!entry.Ready()) return -1;
  const ArgumentVector arguments(argv);
  const std::vector<std::string> variables = EnvironmentWith(environment);
  const ArgumentVector variablePointers(variables);
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || null < 0) {
    if (log >= 0) ::close(log);
    if (null >= 0) ::close(null);
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(null, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    if (!entry.Enter()) ::_exit(126);
    ExecChild(arguments.pointers, variablePointers.pointers);
  }
  ::close(log);
  ::close(null);
  return pid;
}

CommandResult RunInNamespace(const std::string& space, const NamespaceMounts& mounts,
                             const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                             const std::vector<std::string>& environment,
                             const std::string& standardInput) {
  const NamespaceEntry entry(space, mounts);
  if (!entry.Ready()) {
    CommandResult result;
    result.output = "no namespace " + space;
    return result;
  }
  return RunCommand(argv, bound, environment, standardInput, [&entry] { return entry.Enter(); });
}

bool HasSocket(pid_t pid, const char* table, int port, const char* state) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
  std::string line;
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, status;
    fields >> slot >> local >> remote >> status;
    if (local.size() >= 5 && local.compare(local.size() - 5, 5, wanted) == 0 && status == state) return true;
  }
  return false;
}

bool Listens(pid_t pid, int port) { return HasSocket(pid, "tcp", port, "0A") || HasSocket(pid, "tcp6", port, "0A"); }

bool RunBodyInNamespace(const std::string& space, const NamespaceMounts& mounts,
                        const std::function<std::string()>& body, std::chrono::milliseconds bound,
                        std::string& output, const std::vector<std::string>& environment) {
  output.clear();
  const NamespaceEntry entry(space, mounts);
  if (!entry.Ready()) return false;
  const bool ownFiles = mounts.privateRun || !mounts.binds.empty();
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (!(ownFiles ? entry.Enter() : entry.EnterNetwork())) ::_exit(126);
    for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
    const std::string text = body();
    size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(pipeFds[1], text.data() + written, text.size() - written);
      if (n <= 0) ::_exit(125);
      written += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + bound;
  bool timedOut = false;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd readable{pipeFds[0], POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StopEverythingIn(const std::string& space) {
  // Bounded: a daemon that forks while it is stopped is met again in the next round.
  for (int round = 0; round < 20; ++round) {
    const CommandResult left = RunCommand({"ip", "netns", "pids", space}, 5s);
    std::istringstream pids(left.output);
    bool any = false;
    for (long pid; pids >> pid;) {
      if (pid <= 1) continue;
      StopProcess(static_cast<pid_t>(pid), ProcessRelation::Unrelated, 3s);
      any = true;
    }
    if (!any) return;
  }
}

BridgedNamespaces::BridgedNamespaces(std::string bridge, bool broadcastGiven)
    : bridge_(std::move(bridge)), broadcastGiven_(broadcastGiven) {}

BridgedNamespaces::~BridgedNamespaces() { Remove(); }

bool BridgedNamespaces::MakeBridge(std::string& error) {
  if (!Run({"ip", "link", "add", bridge_, "type", "bridge", "mcast_snooping", "0"}, error)) return false;
  bridgeMade_ = true;
  return Run({"ip", "link", "set", bridge_, "up"}, error);
}

bool BridgedNamespaces::AddNamespace(const std::string& space, const std::string& hostSide,
                                     const std::string& address, std::string& error) {
  if (!Run({"ip", "netns", "add", space}, error)) return false;
  namespaces_.push_back(space);
  const std::string peer = hostSide + "p";
  std::vector<std::string> addressCommand = {"ip", "-n", space, "addr", "add", address + "/24"};
  if (broadcastGiven_) addressCommand.insert(addressCommand.end(), {"brd", "+"});
  addressCommand.insert(addressCommand.end(), {"dev", "eth0"});
  if (!Run({"ip", "link", "add", hostSide, "type", "veth", "peer", "name", peer}, error)) return false;
  hostSides_.push_back(hostSide);
  return Run({"ip", "link", "set", peer, "netns", space}, error) &&
         Run({"ip", "link", "set", hostSide, "master", bridge_}, error) &&
         Run({"ip", "link", "set", hostSide, "up"}, error) &&
         Run({"ip", "-n", space, "link", "set", peer, "name", "eth0"}, error) &&
         Run(addressCommand, error) &&
         Run({"ip", "-n", space, "link", "set", "eth0", "up"}, error) &&
         Run({"ip", "-n", space, "link", "set", "lo", "up"}, error);
}

void BridgedNamespaces::Remove() {
  for (const std::string& space : namespaces_) {
    // Whatever still runs inside (a helper that outlived its daemon) would keep it alive.
    StopEverythingIn(space);
    RunCommand({"ip", "netns", "del", space}, 10s);
  }
  namespaces_.clear();
  if (bridgeMade_) {
    RunCommand({"ip", "link", "del", bridge_}, 10s);
    bridgeMade_ = false;
  }
  // Deleting a namespace returns before its veth pairs are gone.
  for (const std::string& side : hostSides_)
    WaitUntil([&] { return RunCommand({"ip", "link", "show", side}, 5s).exitCode != 0; }, 5s);
  hostSides_.clear();
}

}  // namespace smbtest
