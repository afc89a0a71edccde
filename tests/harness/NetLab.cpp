// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/NetLab.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "harness/SambaFiles.h"
#include "base/AsciiCase.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace smbtest {
namespace {

// Builds a small IPv4 network out of namespaces joined to one bridge and runs smbd and nmbd in
// those of the Samba hosts. The constructor only works out names and addresses; Start creates the
// bridge first, then the client, then the hosts one by one. Each resource is recorded as soon as
// it exists, in namespaces_, bridgeMade_ or a host's PIDs, so Stop can clean up after a Start that
// failed halfway. The counter sets apart the names of labs made by one process.
std::atomic<int> labCounter{0};

// The inet family covers IPv4 and IPv6, and a chain with no rules leaves each incoming packet to
// the drop policy. Nothing is sent back, so a connection attempt runs into its timeout instead of
// being refused.
const char* const kDropEverything =
    "table inet lab_silent {\n  chain input {\n    type filter hook input priority -10;\n"
    "    policy drop;\n  }\n}\n";

// A connection attempt made from inside a namespace, by a child that joins it.
bool CanConnectInside(const std::string& space, const std::string& address, int port) {
  // setns moves the calling thread into the other network, so a child does it and the test process
  // stays where it is. The child leaves with _exit, which skips exit handlers and does not flush
  // stdio buffers copied from the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    const int handle = ::open(("/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0 || ::setns(handle, CLONE_NEWNET) != 0) ::_exit(2);
    ::_exit(CanConnect(address, port, 200ms) ? 0 : 1);
  }
  if (child < 0) return false;
  int status = 0;
  ::waitpid(child, &status, 0);
  // Failing to enter the namespace (2), failing to connect (1) and dying from a signal all count
  // as not connected.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

NetLab::NetLab(std::string workgroup, std::vector<LabHost> hosts, LabBroadcast broadcast)
    : workgroup_(std::move(workgroup)),
      prefix_("tv" + std::to_string(::getpid() % 100000) + std::to_string(labCounter.fetch_add(1) % 10)),
      network_(prefix_ + "br", broadcast == LabBroadcast::Given) {
  clientNamespace_ = prefix_ + "-client";
  clientHostSide_ = prefix_ + "vc";
  int index = 0;
  for (LabHost& definition : hosts) {
    Host host;
    host.address = "10.77.0." + std::to_string(10 + index);
    host.space = prefix_ + "-" + platform::AsciiLower(definition.name);
    host.hostSide = prefix_ + "v" + std::to_string(index);
    host.definition = std::move(definition);
    host.directory = std::make_unique<TempDir>();
    hosts_.push_back(std::move(host));
    ++index;
  }
}

NetLab::~NetLab() { Stop(); }

std::string NetLab::Address(const std::string& host) const {
  for (const Host& entry : hosts_)
    if (entry.definition.name == host) return entry.address;
  return {};
}

std::string NetLab::ShareDirectory(const std::string& host, const std::string& share) const {
  for (const Host& entry : hosts_)
    if (entry.definition.name == host) return *entry.directory / ("shares/" + share);
  return {};
}

bool NetLab::Start(std::string& error) {
  if (!network_.MakeBridge(error)) return false;
  if (!network_.AddNamespace(clientNamespace_, clientHostSide_, "10.77.0.2", error)) return false;

  const std::string& home = clientHome_.Path();
  for (const char* sub : {"lock", "cache", "state", "private"}) clientHome_.MakeDirectory(sub);
  clientHome_.Write(".smb/smb.conf",
                    "[global]\n  workgroup = " + workgroup_ + "\n  lock directory = " + home +
                        "/lock\n  cache directory = " + home + "/cache\n  state directory = " +
                        home + "/state\n  private dir = " + home + "/private\n  log level = 0\n");

  for (Host& host : hosts_) {
    if (!network_.AddNamespace(host.space, host.hostSide, host.address, error)) return false;
    if (host.definition.kind == LabHostKind::Silent &&
        RunCommand({"ip", "netns", "exec", host.space, "nft", "-f", "-"}, 10s, {}, kDropEverything)
                .exitCode != 0) {
      error = "cannot silence " + host.definition.name;
      return false;
    }
    if (host.definition.kind == LabHostKind::Samba && !StartSamba(host, error)) return false;
  }
  return true;
}

bool NetLab::StartSamba(Host& host, std::string& error) {
  const std::string& base = host.directory->Path();
  for (const char* sub : {"run", "lock", "state", "cache", "private", "ncalrpc", "log", "nmbd",
                          "bind-dns", "home"})
    fs::create_directories(base + "/" + sub);
  // Mode 0755. smbd opens files as the connected user's account, which must be able to pass
  // through this directory to reach the shares.
  fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  WriteSambaAccounts(base);
  std::string conf =
      "[global]\n"
      "  netbios name = " + host.definition.name + "\n"
      "  workgroup = " + workgroup_ + "\n"
      "  server role = standalone server\n"
      "  interfaces = " + host.address + "/24\n"
      "  bind interfaces only = yes\n"
      "  smb ports = 445 139\n"
      "  disable netbios = no\n"
      "  server min protocol = NT1\n"
      "  client min protocol = NT1\n"
      "  nmbd:socket dir = " + base + "/nmbd\n" +
      SambaGlobalsBelow(base);
  for (const ShareDefinition& share : host.definition.shares) {
    // The same path that ShareDirectory hands to tests, so files they put there appear in the
    // share.
    const std::string directory = *host.directory / ("shares/" + share.name);
    fs::create_directories(directory);
    conf += ShareSection(share, directory);
  }
  WriteWholeFile(base + "/smb.conf", conf);
  const std::vector<std::string> environment = NssWrapperEnvironment(base);
  const std::vector<std::string> inNamespace = {"ip", "netns", "exec", host.space};
  // ip netns exec replaces itself with the daemon and -F keeps that in the foreground, so the PID
  // returned by SpawnDaemon stays the daemon's own.
  auto daemon = [&](const std::string& name) {
    std::vector<std::string> argv = inNamespace;
    for (const std::string& word : {name, std::string("-F"), std::string("--no-process-group"),
                                    std::string("--debug-stdout"), std::string("-l"),
                                    base + "/log", std::string("-s"), base + "/smb.conf"})
      argv.push_back(word);
    return SpawnDaemon(argv, environment, base + "/log/" + name + ".out");
  };
  host.smbd = daemon("smbd");
  host.nmbd = daemon("nmbd");
  // Checked only after both were spawned and stored, so if one is missing Stop still finds the
  // other.
  if (host.smbd < 0 || host.nmbd < 0) {
    error = "cannot start the daemons of " + host.definition.name;
    return false;
  }
  // Port 445 shows that smbd is serving; nmbd is only checked for being alive. The death of either
  // ends the wait early, hence the second look below.
  const bool ready = WaitUntil(
      [&] {
        return !IsChildRunning(host.smbd) || !IsChildRunning(host.nmbd) ||
               CanConnectInside(host.space, host.address, 445);
      },
      20s);
  if (!ready || !IsChildRunning(host.smbd) || !IsChildRunning(host.nmbd)) {
    error = host.definition.name + " did not start: " + ReadWholeFile(base + "/log/smbd.out") +
            ReadWholeFile(base + "/log/nmbd.out");
    return false;
  }
  return true;
}

void NetLab::StopSamba(Host& host) {
  for (pid_t* daemon : {&host.smbd, &host.nmbd}) {
    if (*daemon > 0) StopProcess(*daemon, ProcessRelation::ChildGroupLeader, 5s);
    *daemon = -1;
  }
  std::error_code ignored;
  const fs::path run = host.directory->Path() + "/run";
  // StartSamba creates this directory, so a host it never ran for has no PID files to go through.
  if (!fs::exists(run, ignored)) return;
  const std::string conf = host.directory->Path() + "/smb.conf";
  // Samba's helper processes leave PID files here too, and those are dealt with once the two main
  // daemons have stopped.
  for (const auto& entry : fs::directory_iterator(run, ignored))
    if (entry.path().extension() == ".pid") StopSambaHelper(entry.path().string(), conf);
}

bool NetLab::Silence(const std::string& name) {
  // Works on a running host as well: its daemons stay up but no longer receive packets. An unknown
  // name gives false, as does a failing nft.
  for (const Host& host : hosts_)
    if (host.definition.name == name)
      return RunCommand({"ip", "netns", "exec", host.space, "nft", "-f", "-"}, 10s, {},
                        kDropEverything)
                 .exitCode == 0;
  return false;
}

bool NetLab::StopServer(const std::string& name) {
  for (Host& host : hosts_) {
    if (host.definition.name != name || host.smbd <= 0) continue;
    StopProcess(host.smbd, ProcessRelation::ChildGroupLeader, 5s);
    host.smbd = -1;
    return !CanConnectInside(host.space, host.address, 445);
  }
  return false;
}

CommandResult NetLab::RunInClient(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds bound,
                                  const std::vector<std::string>& environment) const {
  std::vector<std::string> command = {"ip", "netns", "exec", clientNamespace_};
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<std::string> variables = environment;
  variables.push_back("HOME=" + clientHome_.Path());
  return RunCommand(command, bound, variables);
}

void NetLab::Stop() {
  for (Host& host : hosts_) StopSamba(host);
  network_.Remove();
}

}  // namespace smbtest
