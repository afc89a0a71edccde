// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "harness/SmbProcess.h"

// A D-Bus bus of a test's own: a dbus-daemon with its configuration, socket and log in the
// caller's temporary directory and no service activation, so that only what the test starts
// runs on it. The daemons it starts get its address in their environment; it stops them, then
// itself. Not a client of the bus: a test talks to its services with their own tools.
namespace smbtest {

enum class BusKind { Session, System };

// Starts argv (extra "NAME=value" entries in its environment, output to logPath) in a session of
// its own; its PID, or -1. The default starts it beside the test; a lab passes one that enters
// its network namespace.
using ProcessStarter = std::function<pid_t(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& environment,
                                           const std::string& logPath)>;

class PrivateBus {
 public:
  PrivateBus(BusKind kind, std::string directory, ProcessStarter starter = {});
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Starts the daemon and waits, within a bound, until it answers a call.
  bool Start(std::string& error);

  // Empty while the bus does not run.
  const std::string& Address() const { return address_; }
  // "DBUS_SESSION_BUS_ADDRESS=..." or "DBUS_SYSTEM_BUS_ADDRESS=...", as its kind says.
  std::string AddressVariable() const;
  std::vector<std::string> WithAddress(std::vector<std::string> environment) const;

  // Starts argv with the bus's address through starter (the bus's own when empty); stopped
  // with the bus at the latest.
  pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& logPath, const ProcessStarter& starter = {});
  // A daemon that left the process that started it (it forked away) and took busName: once it
  // owns the name, within bound, it is stopped with the bus. -1 when no process took it, or
  // when the owner's command line does not mention commandMention.
  pid_t AdoptOwnerOf(const std::string& busName, const std::string& commandMention,
                     std::chrono::milliseconds bound);
  // Stops one of the processes it started or adopted.
  void StopChild(pid_t pid);
  // Every child, then the daemon.
  void Stop();

 private:
  struct Child {
    pid_t pid;
    ProcessRelation relation;
    std::string mention;  // what an adopted daemon's command line says
  };
  std::vector<std::string> ConfigurationLines() const;
  CommandResult CallBus(const std::vector<std::string>& call) const;

  BusKind kind_;
  std::string directory_;
  ProcessStarter starter_;
  pid_t daemon_ = -1;
  std::string address_;
  std::vector<Child> children_;
};

}  // namespace smbtest
