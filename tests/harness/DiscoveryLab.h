// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/PrivateBus.h"
#include "support/TempDir.h"

// A small link-local network for the discovery tests, built from network namespaces: a bridge
// in a namespace of its own, a client namespace and one namespace per host, each joined to the
// bridge by a veth pair (10.78.0.0/24). Multicast probes stay on that bridge; nothing reaches
// the machine's own interfaces. Hosts run smbd (SMB2 and later only, one guest share "pub"), a
// WS-Discovery daemon (Debian's wsdd or wsdd2) and an avahi-daemon publishing _smb._tcp, in any
// combination; a silent host drops every TCP segment.
// Needs root. Everything it starts it stops, and every namespace it made it deletes.
// Late: the harness's own target (tests/harness/late-wsd-responder), which loses the first
// copies of every Probe and answers late, as LabHost's late fields say.
enum class WsdImplementation { Wsdd, Wsdd2, Late };

struct LabHost {
  std::string name;
  std::string workgroup = "LABGROUP";
  bool domain = false;
  bool smbd = false;
  bool wsdd = false;
  bool dnsSd = false;
  bool silent = false;
  // Which daemon answers when wsdd is set. wsdd2 knows workgroups only, not domains.
  WsdImplementation implementation = WsdImplementation::Wsdd;
  // The name that wsdd and avahi-daemon announce, when it is not the host's own: a host that
  // claims another server's name.
  std::string announcedName = {};
  // With smbd: a share "secure" that only alice (password SmbServer::kAlicePassword) may enter.
  bool secureShare = false;
  // wsdd2's /etc/machine-id (32 hex digits). Empty: a random one of its own. Hosts given the same
  // one are clones of one machine image: their wsdd2 daemons also start within one second, as
  // clones booted together do, so that they draw the same MessageIDs.
  std::string machineId = {};
  // With the Late target: the Probe copies it loses before it hears one, and how long after
  // that copy it answers.
  int lostProbeCopies = 0;
  int answerDelayMilliseconds = 0;
};

class DiscoveryLab {
 public:
  // clientAvahi: the client namespace gets a private system bus and an avahi-daemon on it.
  DiscoveryLab(std::vector<LabHost> hosts, bool clientAvahi);
  ~DiscoveryLab();
  DiscoveryLab(const DiscoveryLab&) = delete;
  DiscoveryLab& operator=(const DiscoveryLab&) = delete;

  // Builds the network and starts every daemon, waiting until each serves. False, with a
  // reason, when something could not be started within its bound.
  bool Start(std::string& error);

  const std::string& ClientNamespace() const { return client_; }
  std::string AddressOf(const std::string& hostName) const;
  // The directory that host's share "pub" serves; readable by the guest account.
  std::string ShareDirectory(const std::string& hostName) const;
  // The directory of the host's share "secure".
  std::string SecureShareDirectory(const std::string& hostName) const;
  // What the host's smbd has logged so far (authentications included).
  std::string SmbdLog(const std::string& hostName) const;
  // For DBUS_SYSTEM_BUS_ADDRESS in the client namespace; empty without the client's avahi.
  std::string ClientBusAddress() const;

  // Runs body in a forked child inside the client namespace (with the client's bus address in
  // its environment) and returns what it returned. False when it crashed or ran past the bound.
  bool RunInClient(const std::function<std::string()>& body, int timeoutMilliseconds, std::string& output) const;
  static bool RunIn(const std::string& netns, const std::function<std::string()>& body, int timeoutMilliseconds,
                    std::string& output, const std::vector<std::string>& environment = {});

  // Starts argv inside a namespace with stdout and stderr going to logPath. The caller stops it
  // with Stop (the lab's destructor stops whatever is left).
  pid_t Spawn(const std::string& netns, const std::vector<std::string>& argv, const std::string& logPath,
              const std::vector<std::string>& environment = {});
  void Stop(pid_t pid);

  // Whether the packages the lab runs are installed; the reason when not.
  static bool Available(std::string& reason, bool needAvahi, bool needWsdd2 = false);

 private:
  struct Node;
  bool Command(const std::vector<std::string>& argv, std::string& error);
  bool MakeNode(Node& node, int index, std::string& error);
  bool StartHost(Node& node, std::string& error);
  bool StartClientAvahi(std::string& error);
  // What a child gets mounted over the machine's files, in its own mount namespace.
  struct Mounts {
    std::string avahiServices;  // a private /run and this over /etc/avahi/services
    std::string machineId;      // this file over /etc/machine-id
  };
  pid_t SpawnWithMounts(const std::string& netns, const std::vector<std::string>& argv, const std::string& logPath,
                        const std::vector<std::string>& environment, const Mounts& mounts);
  // The same without keeping the child: for processes that another piece stops.
  pid_t Launch(const std::string& netns, const std::vector<std::string>& argv, const std::string& logPath,
               const std::vector<std::string>& environment, const Mounts& mounts);
  smbtest::ProcessStarter ClientStarter(Mounts mounts);
  // Launches a host's wsdd2; AwaitWsdd2 waits until it serves.
  bool LaunchWsdd2(Node& node, std::string& error);
  bool AwaitWsdd2(const Node& node, std::string& error);
  bool StartClones(std::string& error);
  // Loads nftables rules in the host's namespace.
  bool Nft(const Node& node, const std::string& rules, std::string& error);
  void Teardown();

  std::vector<LabHost> hosts_;
  bool clientAvahi_;
  TempDir directory_;
  std::string prefix_;
  std::string switch_;
  std::string client_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<std::string> namespaces_;
  std::vector<pid_t> children_;
  std::unique_ptr<smbtest::PrivateBus> clientBus_;  // with the client's avahi-daemon on it
};
