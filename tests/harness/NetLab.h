// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "harness/Namespaces.h"
#include "harness/SmbProcess.h"
#include "harness/SmbServer.h"
#include "support/TempDir.h"

// A small network in network namespaces, for what loopback cannot show: NetBIOS browsing and
// broadcasts. A bridge of its own joins one namespace per host and one for the client, on
// 10.77.0.0/24; broadcasts and multicasts stay on that bridge. Hosts run smbd and nmbd in one
// workgroup, or are dead (an address, nothing listening) or silent (every packet dropped).
// Everything is removed when the object goes: daemons by PID, namespaces, the bridge.
namespace smbtest {

enum class LabHostKind { Samba, Dead, Silent };

struct LabHost {
  std::string name;  // the NetBIOS name, at most 15 characters
  LabHostKind kind = LabHostKind::Samba;
  std::vector<ShareDefinition> shares;
};

// Given: every address is added with the usual broadcast address ("brd +"). Missing: without
// one, as containers and hand-made set-ups often add them; the C library then reports the
// address itself as the broadcast address.
enum class LabBroadcast { Given, Missing };

class NetLab {
 public:
  NetLab(std::string workgroup, std::vector<LabHost> hosts, LabBroadcast broadcast = LabBroadcast::Given);
  ~NetLab();
  NetLab(const NetLab&) = delete;
  NetLab& operator=(const NetLab&) = delete;

  bool Start(std::string& error);
  void Stop();

  const std::string& Workgroup() const { return workgroup_; }
  std::string Address(const std::string& host) const;
  std::string ShareDirectory(const std::string& host, const std::string& share) const;
  // A HOME whose .smb/smb.conf lets libsmbclient broadcast on the lab's bridge.
  const std::string& ClientHome() const { return clientHome_.Path(); }
  const std::string& ClientNamespace() const { return clientNamespace_; }

  // Drops every packet that reaches a host from now on: a server that was announced and has
  // gone silent since, as the browse list still shows it.
  bool Silence(const std::string& host);
  // Ends a host's smbd and leaves its nmbd: the name still answers, the connection is refused.
  bool StopServer(const std::string& host);

  // Runs a command inside the client's namespace with the client's HOME.
  CommandResult RunInClient(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                            const std::vector<std::string>& environment = {}) const;

 private:
  struct Host {
    LabHost definition;
    std::string address;
    std::string space;  // the namespace's name
    std::string hostSide;  // the veth end on the bridge
    std::unique_ptr<TempDir> directory;
    pid_t smbd = -1;
    pid_t nmbd = -1;
  };

  bool StartSamba(Host& host, std::string& error);
  void StopSamba(Host& host);

  std::string workgroup_;
  std::string prefix_;
  BridgedNamespaces network_;
  std::string clientNamespace_;
  std::string clientHostSide_;
  std::vector<Host> hosts_;
  TempDir clientHome_;
};

}  // namespace smbtest
