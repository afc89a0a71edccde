// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/DiscoveryLab.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "harness/Namespaces.h"
#include "harness/PrivateBus.h"
#include "harness/SambaFiles.h"
#include "harness/SmbServer.h"
#include "base/AsciiCase.h"


namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kSubnet = "10.78.0.";
constexpr int kReadyMilliseconds = 15000;
constexpr int kCloneSettleMilliseconds = 2000;

bool WaitFor(const std::function<bool()>& ready, int boundMilliseconds) {
  const Clock::time_point deadline = Clock::now() + milliseconds(boundMilliseconds);
  while (Clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return ready();
}

using smbtest::HasSocket;
using smbtest::Listens;

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

std::atomic<int> labCounter{0};

}  // namespace

struct DiscoveryLab::Node {
  std::string netns;
  std::string address;
  std::string directory;
  LabHost host;
  int index = 0;
  pid_t smbd = -1;
  pid_t wsdd2 = -1;
};

DiscoveryLab::DiscoveryLab(std::vector<LabHost> hosts, bool clientAvahi)
    : hosts_(std::move(hosts)), clientAvahi_(clientAvahi) {
  prefix_ = "tvdisc" + std::to_string(getpid()) + "x" + std::to_string(labCounter++);
  switch_ = prefix_ + "-sw";
  client_ = prefix_ + "-cl";
}

DiscoveryLab::~DiscoveryLab() { Teardown(); }

bool DiscoveryLab::Available(std::string& reason, bool needAvahi, bool needWsdd2) {
  if (geteuid() != 0) {
    reason = "needs root for network namespaces";
    return false;
  }
  std::vector<std::string> needed{"/usr/sbin/ip", "/usr/sbin/smbd", "/usr/sbin/wsdd", "/usr/bin/python3",
                                  "/usr/sbin/nft"};
  if (needWsdd2) needed.push_back("/usr/sbin/wsdd2");
  if (needAvahi) needed.insert(needed.end(), {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/etc/avahi/services"});
  for (const std::string& path : needed) {
    if (access(path.c_str(), X_OK) != 0) {
      reason = path + " is not installed";
      return false;
    }
  }
  return true;
}

bool DiscoveryLab::Command(const std::vector<std::string>& argv, std::string& error) {
  const std::string log = directory_ / "command.log";
  const pid_t pid = Spawn("", argv, log);
  if (pid < 0) {
    error = "could not run " + argv.front();
    return false;
  }
  int status = 0;
  bool exited = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
  children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::string joined;
  for (const std::string& word : argv) joined += word + " ";
  error = joined + "failed: " + ReadWholeFile(log);
  return false;
}

pid_t DiscoveryLab::Spawn(const std::string& netns, const std::vector<std::string>& argv, const std::string& logPath,
                          const std::vector<std::string>& environment) {
  return SpawnWithMounts(netns, argv, logPath, environment, Mounts{});
}

// The child enters the namespace and, like `ip netns exec`, gets a mount namespace of its own
// with the namespace's /sys; an avahi-daemon also gets a private /run and its own service files,
// a wsdd2 its own machine-id (the daemon's endpoint identity comes from it).
pid_t DiscoveryLab::SpawnWithMounts(const std::string& netns, const std::vector<std::string>& argv,
                                    const std::string& logPath, const std::vector<std::string>& environment,
                                    const Mounts& mounts) {
  const pid_t pid = Launch(netns, argv, logPath, environment, mounts);
  if (pid > 0) children_.push_back(pid);
  return pid;
}

smbtest::ProcessStarter DiscoveryLab::ClientStarter(Mounts mounts) {
  return [this, mounts](const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                        const std::string& logPath) { return Launch(client_, argv, logPath, environment, mounts); };
}

pid_t DiscoveryLab::Launch(const std::string& netns, const std::vector<std::string>& argv, const std::string& logPath,
                           const std::vector<std::string>& environment, const Mounts& mounts) {
  smbtest::NamespaceMounts inside;
  if (!mounts.avahiServices.empty()) {
    inside.privateRun = true;
    // Beside the daemon's service files: each daemon's pid file and socket are its own.
    const std::string run = mounts.avahiServices + "-run";
    mkdir(run.c_str(), 0755);
    inside.binds.emplace_back(run, "/run/avahi-daemon");
    inside.binds.emplace_back(mounts.avahiServices, "/etc/avahi/services");
  }
  if (!mounts.machineId.empty()) inside.binds.emplace_back(mounts.machineId, "/etc/machine-id");
  return smbtest::LaunchInNamespace(netns, argv, logPath, environment, inside);
}

void DiscoveryLab::Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 3000)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
}

std::string DiscoveryLab::AddressOf(const std::string& hostName) const {
  for (const auto& node : nodes_)
    if (node->host.name == hostName) return node->address;
  return {};
}

std::string DiscoveryLab::ShareDirectory(const std::string& hostName) const {
  for (const auto& node : nodes_)
    if (node->host.name == hostName) return node->directory + "/share";
  return {};
}

std::string DiscoveryLab::SecureShareDirectory(const std::string& hostName) const {
  for (const auto& node : nodes_)
    if (node->host.name == hostName) return node->directory + "/secure";
  return {};
}

std::string DiscoveryLab::SmbdLog(const std::string& hostName) const {
  for (const auto& node : nodes_)
    if (node->host.name == hostName) return ReadWholeFile(node->directory + "/smbd.log");
  return {};
}

std::string DiscoveryLab::ClientBusAddress() const { return clientBus_ ? clientBus_->Address() : std::string(); }

bool DiscoveryLab::MakeNode(Node& node, int index, std::string& error) {
  node.index = index;
  node.address = kSubnet + std::to_string(index + 1);
  node.directory = directory_ / ("node" + std::to_string(index));
  directory_.MakeDirectory("node" + std::to_string(index));
  const std::string veth = "p" + std::to_string(index);
  if (!Command({"/usr/sbin/ip", "netns", "add", node.netns}, error)) return false;
  namespaces_.push_back(node.netns);
  // Duplicate address detection would hold the link-local address back for a second or two.
  std::string ignored;
  const auto noDad = [] {
    std::ofstream("/proc/sys/net/ipv6/conf/default/accept_dad") << "0";
    return std::string();
  };
  if (!RunIn(node.netns, noDad, 5000, ignored)) {
    error = "could not turn off duplicate address detection";
    return false;
  }
  return Command({"/usr/sbin/ip", "-n", switch_, "link", "add", veth, "type", "veth", "peer", "name", "eth0",
                  "netns", node.netns}, error) &&
         Command({"/usr/sbin/ip", "-n", switch_, "link", "set", veth, "master", "br0", "up"}, error) &&
         Command({"/usr/sbin/ip", "-n", node.netns, "addr", "add", node.address + "/24", "dev", "eth0"}, error) &&
         Command({"/usr/sbin/ip", "-n", node.netns, "link", "set", "eth0", "up"}, error) &&
         Command({"/usr/sbin/ip", "-n", node.netns, "link", "set", "lo", "up"}, error);
}

bool DiscoveryLab::RunIn(const std::string& netns, const std::function<std::string()>& body, int timeoutMilliseconds,
                         std::string& output, const std::vector<std::string>& environment) {
  return smbtest::RunBodyInNamespace(netns, {}, body, milliseconds(timeoutMilliseconds), output, environment);
}

bool DiscoveryLab::RunInClient(const std::function<std::string()>& body, int timeoutMilliseconds,
                               std::string& output) const {
  std::vector<std::string> environment;
  if (clientAvahi_) environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + ClientBusAddress());
  return RunIn(client_, body, timeoutMilliseconds, output, environment);
}

bool DiscoveryLab::Nft(const Node& node, const std::string& rules, std::string& error) {
  const std::string file = node.directory + "/rules.nft";
  WriteWholeFile(file, rules);
  const pid_t nft = Spawn(node.netns, {"/usr/sbin/nft", "-f", file}, node.directory + "/nft.log");
  int status = 0;
  const bool ended = nft > 0 && WaitFor([&] { return waitpid(nft, &status, WNOHANG) == nft; }, 5000);
  if (nft > 0) children_.erase(std::remove(children_.begin(), children_.end(), nft), children_.end());
  if (!ended || status != 0) {
    error = "nft failed for " + node.host.name + ": " + ReadWholeFile(node.directory + "/nft.log");
    return false;
  }
  return true;
}

bool DiscoveryLab::StartHost(Node& node, std::string& error) {
  const LabHost& host = node.host;
  const std::string& dir = node.directory;
  if (host.silent) {
    // Probes are still answered (UDP), but no connection ever completes: neither the metadata
    // request nor the port 445 check.
    if (!Nft(node, "table inet tvdisc {\n  chain input {\n    type filter hook input priority 0; policy accept;\n"
                   "    meta l4proto tcp drop\n  }\n}\n",
             error))
      return false;
  }
  if (host.smbd) {
    for (const char* sub : {"log", "pid", "lock", "state", "cache", "private", "ncalrpc", "share", "secure", "home"})
      mkdir((dir + "/" + sub).c_str(), 0755);
    std::ofstream conf(dir + "/smb.conf");
    conf << "[global]\n  workgroup = " << host.workgroup << "\n  netbios name = " << host.name
         << "\n  interfaces = " << node.address << "/24\n  bind interfaces only = yes\n  smb ports = 445\n"
         << "  disable netbios = yes\n  multicast dns register = no\n"
         << "  pid directory = " << dir << "/pid\n  lock directory = " << dir << "/lock\n"
         << "  state directory = " << dir << "/state\n  cache directory = " << dir << "/cache\n"
         << "  private dir = " << dir << "/private\n  ncalrpc dir = " << dir << "/ncalrpc\n"
         << "  passdb backend = tdbsam:" << dir << "/private/passdb.tdb\n"
         << "  load printers = no\n  disable spoolss = yes\n  map to guest = Bad User\n  guest account = nobody\n"
         // Every authentication, failed or not, with the user it named: what a host was sent.
         << "  log level = 1 auth_audit:3\n"
         << "[pub]\n  path = " << dir << "/share\n  guest ok = yes\n";
    if (host.secureShare) conf << "[secure]\n  path = " << dir << "/secure\n  valid users = alice\n";
    conf.close();
    std::vector<std::string> environment;
    if (host.secureShare) {
      smbtest::WriteSambaAccounts(dir);
      environment = smbtest::NssWrapperEnvironment(dir);
      const std::string password =
          std::string(smbtest::SmbServer::kAlicePassword) + "\n" + smbtest::SmbServer::kAlicePassword + "\n";
      const smbtest::CommandResult added = smbtest::RunCommand(
          {"smbpasswd", "-c", dir + "/smb.conf", "-s", "-a", "alice"}, milliseconds(15000), environment, password);
      if (added.exitCode != 0) {
        error = "smbpasswd failed for " + host.name + ": " + added.output;
        return false;
      }
    }
    node.smbd = Spawn(node.netns,
                      {"/usr/sbin/smbd", "-F", "--no-process-group", "--debug-stdout", "-l", dir + "/log", "-s",
                       dir + "/smb.conf"},
                      dir + "/smbd.log", environment);
    if (node.smbd < 0 || !WaitFor([&] { return Listens(node.smbd, 445); }, kReadyMilliseconds)) {
      error = "smbd did not listen for " + host.name + ": " + ReadWholeFile(dir + "/smbd.log");
      return false;
    }
  }
  const std::string announced = host.announcedName.empty() ? host.name : host.announcedName;
  if (host.wsdd && host.implementation == WsdImplementation::Wsdd2) {
    // Clones start theirs together, once every host is up (see Start).
    if (host.machineId.empty() && (!LaunchWsdd2(node, error) || !AwaitWsdd2(node, error))) return false;
  } else if (host.wsdd && host.implementation == WsdImplementation::Late) {
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "1a7e0e55-%04x-4000-8000-%012x", static_cast<unsigned>(getpid() & 0xFFFF),
                  static_cast<unsigned>(node.index));
    const std::string responder = (std::filesystem::path(__FILE__).parent_path() / "late-wsd-responder").string();
    const pid_t late = Spawn(node.netns,
                             {"/usr/bin/python3", responder, "--address", node.address, "--name", announced,
                              "--workgroup", host.workgroup, "--uuid", uuid, "--lose",
                              std::to_string(host.lostProbeCopies), "--delay-ms",
                              std::to_string(host.answerDelayMilliseconds)},
                             dir + "/late-wsd.log");
    if (late < 0 || !WaitFor([&] { return Listens(late, 5357) && HasSocket(late, "udp", 3702, "07"); },
                             kReadyMilliseconds)) {
      error = "the late WS-Discovery target did not start for " + host.name + ": " + ReadWholeFile(dir + "/late-wsd.log");
      return false;
    }
  } else if (host.wsdd) {
    char uuid[40];
    // Distinct per host: wsdd's default is derived from the host name, which namespaces share.
    std::snprintf(uuid, sizeof uuid, "7a1d0e55-%04x-4000-8000-%012x", static_cast<unsigned>(getpid() & 0xFFFF),
                  static_cast<unsigned>(node.index));
    const pid_t wsdd = Spawn(node.netns,
                             {"/usr/bin/python3", "/usr/sbin/wsdd", "-i", "eth0", "-n", announced,
                              host.domain ? "-d" : "-w", host.workgroup, "-U", uuid},
                             dir + "/wsdd.log");
    if (wsdd < 0 || !WaitFor([&] { return Listens(wsdd, 5357) && HasSocket(wsdd, "udp", 3702, "07"); },
                             kReadyMilliseconds)) {
      error = "wsdd did not start for " + host.name + ": " + ReadWholeFile(dir + "/wsdd.log");
      return false;
    }
  }
  if (host.dnsSd) {
    mkdir((dir + "/services").c_str(), 0755);
    std::ofstream(dir + "/services/smb.service")
        << "<?xml version=\"1.0\" standalone='no'?>\n<service-group>\n  <name>" << announced
        << "</name>\n  <service><type>_smb._tcp</type><port>445</port></service>\n</service-group>\n";
    const std::string lower = platform::AsciiLower(announced);
    std::ofstream(dir + "/avahi.conf")
        << "[server]\nhost-name=" << lower << "\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=yes\n"
        << "allow-interfaces=eth0\nenable-dbus=no\n[wide-area]\nenable-wide-area=no\n"
        << "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    const pid_t avahi = SpawnWithMounts(node.netns,
                                        {"/usr/sbin/avahi-daemon", "-f", dir + "/avahi.conf", "--no-drop-root",
                                         "--no-chroot", "--no-rlimits", "--no-proc-title"},
                                        dir + "/avahi.log", {}, Mounts{dir + "/services", ""});
    if (avahi < 0 || !WaitFor([&] { return ReadWholeFile(dir + "/avahi.log").find("successfully established") !=
                                           std::string::npos; },
                              kReadyMilliseconds)) {
      error = "avahi-daemon did not publish for " + host.name + ": " + ReadWholeFile(dir + "/avahi.log");
      return false;
    }
  }
  return true;
}

// wsdd2 answers on UDP and serves its metadata on TCP, both on port 3702. It asks testparm for
// aliases; an empty PATH keeps it from reading the machine's own smb.conf. Its endpoint identity
// comes from the machine id, and its MessageIDs from the start second XORed with the id's four
// 32-bit words: ids that differ only in low bits, started a few seconds apart, would draw the
// same MessageIDs, so every host gets random ones unless it is meant to be a clone.
bool DiscoveryLab::LaunchWsdd2(Node& node, std::string& error) {
  const LabHost& host = node.host;
  const std::string& dir = node.directory;
  if (host.domain) {
    error = "wsdd2 announces workgroups only, not the domain of " + host.name;
    return false;
  }
  std::string machineId = host.machineId;
  if (machineId.empty()) {
    std::random_device random;
    char digits[40];
    std::snprintf(digits, sizeof digits, "%08x%08x%08x%08x", random(), random(), random(), random());
    machineId = digits;
  }
  std::ofstream(dir + "/machine-id") << machineId << "\n";
  mkdir((dir + "/no-programs").c_str(), 0755);
  const std::string announced = host.announcedName.empty() ? host.name : host.announcedName;
  const std::string lower = platform::AsciiLower(announced);
  node.wsdd2 = SpawnWithMounts(node.netns,
                               {"/usr/sbin/wsdd2", "-w", "-i", "eth0", "-N", announced, "-G", host.workgroup,
                                "-H", lower},
                               dir + "/wsdd2.log", {"PATH=" + dir + "/no-programs"},
                               Mounts{"", dir + "/machine-id"});
  if (node.wsdd2 < 0) {
    error = "wsdd2 could not be started for " + host.name;
    return false;
  }
  return true;
}

bool DiscoveryLab::AwaitWsdd2(const Node& node, std::string& error) {
  if (!WaitFor([&] { return Listens(node.wsdd2, 3702) && HasSocket(node.wsdd2, "udp", 3702, "07"); },
               kReadyMilliseconds)) {
    error = "wsdd2 did not start for " + node.host.name + ": " + ReadWholeFile(node.directory + "/wsdd2.log");
    return false;
  }
  return true;
}

bool DiscoveryLab::StartClientAvahi(std::string& error) {
  directory_.MakeDirectory("client/services");
  const std::string dir = directory_ / "client";
  // The bus runs in the client's namespace too, so that nothing of the lab lives outside it.
  clientBus_ = std::make_unique<smbtest::PrivateBus>(smbtest::BusKind::System, dir, ClientStarter(Mounts{}));
  if (!clientBus_->Start(error)) return false;
  std::ofstream(dir + "/avahi.conf") << "[server]\nhost-name=labclient\ndomain-name=local\nuse-ipv4=yes\n"
                                     << "use-ipv6=yes\nallow-interfaces=eth0\nenable-dbus=yes\n"
                                     << "[wide-area]\nenable-wide-area=no\n"
                                     << "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
  const pid_t avahi = clientBus_->StartChild({"/usr/sbin/avahi-daemon", "-f", dir + "/avahi.conf", "--no-drop-root",
                                              "--no-chroot", "--no-rlimits", "--no-proc-title"},
                                             {}, dir + "/avahi.log", ClientStarter(Mounts{dir + "/services", ""}));
  if (avahi < 0 || !WaitFor([&] { return ReadWholeFile(dir + "/avahi.log").find("Server startup complete") !=
                                         std::string::npos; },
                            kReadyMilliseconds)) {
    error = "the client's avahi-daemon did not start: " + ReadWholeFile(dir + "/avahi.log");
    return false;
  }
  return true;
}

bool DiscoveryLab::Start(std::string& error) {
  // smbd reads the shares as the guest account, which must be able to walk down to them.
  chmod(directory_.Path().c_str(), 0755);
  if (!Command({"/usr/sbin/ip", "netns", "add", switch_}, error)) return false;
  namespaces_.push_back(switch_);
  if (!Command({"/usr/sbin/ip", "-n", switch_, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"}, error) ||
      !Command({"/usr/sbin/ip", "-n", switch_, "link", "set", "br0", "up"}, error))
    return false;
  auto client = std::make_unique<Node>();
  client->netns = client_;
  client->host.name = "client";
  if (!MakeNode(*client, 0, error)) return false;
  nodes_.push_back(std::move(client));
  for (const LabHost& host : hosts_) {
    auto node = std::make_unique<Node>();
    node->netns = prefix_ + "-h" + std::to_string(nodes_.size());
    node->host = host;
    if (!MakeNode(*node, static_cast<int>(nodes_.size()), error)) return false;
    nodes_.push_back(std::move(node));
  }
  if (clientAvahi_ && !StartClientAvahi(error)) return false;
  for (size_t i = 1; i < nodes_.size(); ++i)
    if (!StartHost(*nodes_[i], error)) return false;
  return StartClones(error);
}

// The wsdd2 daemons of hosts that share a machine id, started in one wall-clock second: early in
// a second, one right after the other, so that they seed their MessageIDs alike. Each draws a
// MessageID for every message it sends, so they keep drawing alike only while they answer the
// same messages: while they start, neither hears the other's Hello and Probe, which only the one
// started first would otherwise answer.
bool DiscoveryLab::StartClones(std::string& error) {
  std::vector<Node*> clones;
  for (size_t i = 1; i < nodes_.size(); ++i)
    if (nodes_[i]->host.wsdd && nodes_[i]->host.implementation == WsdImplementation::Wsdd2 &&
        !nodes_[i]->host.machineId.empty())
      clones.push_back(nodes_[i].get());
  if (clones.empty()) return true;
  for (Node* clone : clones)
    if (!Nft(*clone, "table inet tvclone {\n  chain input {\n    type filter hook input priority 0; policy accept;\n"
                     "    udp dport 3702 drop\n  }\n}\n",
             error))
      return false;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto intoSecond = std::chrono::duration_cast<milliseconds>(now % std::chrono::seconds(1));
  std::this_thread::sleep_for(milliseconds(1000) - intoSecond + milliseconds(20));
  for (Node* clone : clones)
    if (!LaunchWsdd2(*clone, error)) return false;
  for (Node* clone : clones)
    if (!AwaitWsdd2(*clone, error)) return false;
  // Past the repeats of the daemons' own start-up messages.
  std::this_thread::sleep_for(milliseconds(kCloneSettleMilliseconds));
  for (Node* clone : clones)
    if (!Nft(*clone, "delete table inet tvclone\n", error)) return false;
  return true;
}

// Our own children first (politely), then whatever else lives in our namespaces (smbd's
// children, samba-dcerpcd), then the namespaces themselves.
void DiscoveryLab::Teardown() {
  if (clientBus_) clientBus_->Stop();
  for (const pid_t pid : std::vector<pid_t>(children_)) Stop(pid);
  for (auto name = namespaces_.rbegin(); name != namespaces_.rend(); ++name) {
    for (int round = 0; round < 50; ++round) {
      const std::string listing = directory_ / "pids.txt";
      const pid_t lister = Spawn("", {"/usr/sbin/ip", "netns", "pids", *name}, listing);
      int status = 0;
      if (lister > 0) waitpid(lister, &status, 0);
      children_.erase(std::remove(children_.begin(), children_.end(), lister), children_.end());
      std::istringstream pids(ReadWholeFile(listing));
      unlink(listing.c_str());
      bool any = false;
      for (pid_t pid = 0; pids >> pid;) {
        if (pid > 1 && Alive(pid)) {
          kill(pid, SIGKILL);
          any = true;
        }
      }
      if (!any) break;
      std::this_thread::sleep_for(milliseconds(100));
    }
    std::string error;
    Command({"/usr/sbin/ip", "netns", "del", *name}, error);
  }
  namespaces_.clear();
}
