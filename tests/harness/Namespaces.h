// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness/SmbProcess.h"

// What every namespace lab of the tests is built from: namespaces joined by veth pairs to a
// bridge of the lab's own in the machine's namespace, and processes started inside one of them
// with a mount namespace of their own. Needs root.
namespace smbtest {

// What a process started in a namespace sees instead of the machine's files, in its own mount
// namespace (like `ip netns exec`, with the namespace's /sys).
struct NamespaceMounts {
  // A tmpfs over /run: the daemon's sockets and pid files there are its own.
  bool privateRun = false;
  // Each source bind-mounted over its target, after the private /run; a missing target below
  // /run is made first.
  std::vector<std::pair<std::string, std::string>> binds;
};

// Entering a namespace, prepared before a fork so that the child does nothing but system calls.
// An empty name stays in the machine's namespace, with its files.
class NamespaceEntry {
 public:
  NamespaceEntry(const std::string& space, NamespaceMounts mounts);
  ~NamespaceEntry();
  NamespaceEntry(const NamespaceEntry&) = delete;
  NamespaceEntry& operator=(const NamespaceEntry&) = delete;

  bool Ready() const { return space_.empty() || handle_ >= 0; }
  // In the child, between fork and exec: false when a step failed.
  bool Enter() const;
  // The network namespace alone, the machine's files left as they are.
  bool EnterNetwork() const;

 private:
  int handle_ = -1;
  std::string space_;
  NamespaceMounts mounts_;
};

// Starts argv (searched in PATH) inside the namespace, in a session of its own, with extra
// "NAME=value" variables and its output appended to logPath. -1 when it could not be started.
pid_t LaunchInNamespace(const std::string& space, const std::vector<std::string>& argv,
                        const std::string& logPath, const std::vector<std::string>& environment,
                        const NamespaceMounts& mounts = {});

// True when the process listens on the TCP port, in its own namespace (read from /proc/PID/net,
// so no one has to enter the namespace to look).
bool Listens(pid_t pid, int port);
// A socket of the process's namespace in the given state ("0A" listening, "07" an unconnected
// UDP socket) in the table of /proc/PID/net ("tcp", "udp", ...).
bool HasSocket(pid_t pid, const char* table, int port, const char* state);

// Runs body in a forked child inside the namespace, with the extra variables set (and, where
// mounts are given, in a mount namespace of its own), and returns what it returned. False when
// it crashed, failed to enter or ran past the bound.
bool RunBodyInNamespace(const std::string& space, const NamespaceMounts& mounts,
                        const std::function<std::string()>& body, std::chrono::milliseconds bound,
                        std::string& output, const std::vector<std::string>& environment = {});

// RunCommand inside the namespace.
CommandResult RunInNamespace(const std::string& space, const NamespaceMounts& mounts,
                             const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                             const std::vector<std::string>& environment = {},
                             const std::string& standardInput = {});

// A bridge and the namespaces on it; everything is removed when the object goes: whatever still
// runs in a namespace (killed by PID), the namespaces, the bridge and the veth pairs.
class BridgedNamespaces {
 public:
  // Given: every address is added with the usual broadcast address ("brd +").
  BridgedNamespaces(std::string bridge, bool broadcastGiven = true);
  ~BridgedNamespaces();
  BridgedNamespaces(const BridgedNamespaces&) = delete;
  BridgedNamespaces& operator=(const BridgedNamespaces&) = delete;

  bool MakeBridge(std::string& error);
  // A namespace whose eth0 has the address (a /24) and is joined to the bridge through hostSide.
  bool AddNamespace(const std::string& space, const std::string& hostSide, const std::string& address,
                    std::string& error);
  void Remove();

 private:
  std::string bridge_;
  bool broadcastGiven_;
  bool bridgeMade_ = false;
  std::vector<std::string> namespaces_;
  std::vector<std::string> hostSides_;
};

// Every PID still running in the namespace is stopped.
void StopEverythingIn(const std::string& space);

}  // namespace smbtest
