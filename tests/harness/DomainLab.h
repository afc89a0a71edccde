// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/Namespaces.h"
#include "harness/SmbProcess.h"
#include "support/TempDir.h"

// An Active Directory domain in network namespaces, as offices run one: a Samba AD DC (dc1) and
// a joined member file server (fs1) on a bridge of the lab's own (10.79.0.0/24), and a client
// namespace. Hardened as such domains are: NTLM off, signing mandatory, NetBIOS off; the DC's
// share "Secure" requires encryption, its share "dfs" is an msdfs root with a link to each server
// ("todc" to dc1's Kerb, "tofs" to fs1's Files). Kerb, Secure and Files hold the marker
// Suite/Client/WIN.version. Beside them a NAS of the office that is not in the domain (kNasName).
//
// The domain is provisioned and the member joined once into a saved state (a tar below /tmp,
// named by a hash of everything that goes into it) and restored for every lab. Every daemon runs
// in a mount namespace of its own, with /etc/resolv.conf naming the DC and a /run/samba of its
// server's own; the lab's krb5.conf is handed over through KRB5_CONFIG. Nothing of /etc changes.
// Needs root. Everything it starts it stops, by PID, and every namespace it made it deletes.
//
// Only one lab may run on the machine at a time (the subnet, and the run of other test programs):
// a test program holds LockDomainLab for its whole life.
namespace smbtest {

class DomainLab {
 public:
  static constexpr const char* kRealm = "AD.EXAMPLE";
  static constexpr const char* kDnsDomain = "ad.example";
  static constexpr const char* kNetbiosDomain = "ADLAB";
  static constexpr const char* kDcName = "dc1.ad.example";
  static constexpr const char* kDcShortName = "DC1";
  static constexpr const char* kDcAddress = "10.79.0.10";
  static constexpr const char* kMemberName = "fs1.ad.example";
  static constexpr const char* kMemberShortName = "FS1";
  static constexpr const char* kMemberAddress = "10.79.0.11";
  static constexpr const char* kClientAddress = "10.79.0.2";
  // A file server in the domain's DNS zone that is not joined to it, as offices keep a NAS: a
  // standalone smbd that accepts NTLM, with a local account alice of her own password and a
  // share "Local" only she may read. The client's /etc/hosts names it.
  static constexpr const char* kNasName = "nas.ad.example";
  static constexpr const char* kNasAddress = "10.79.0.12";
  static constexpr const char* kNasPassword = "Nas-Local-2027!";
  // A domain user who may read every share, and her password: the lab's alone.
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "Alice-Lab-2027!";
  // The marker below each marked share, for a home directory ending in Suite/Client.
  static constexpr const char* kMarker = "Suite/Client/WIN.version";

  DomainLab();
  ~DomainLab();
  DomainLab(const DomainLab&) = delete;
  DomainLab& operator=(const DomainLab&) = delete;

  // Whether the packages the lab runs are installed; the reason when not.
  static bool Available(std::string& reason);

  // Restores the saved domain (provisioning it first when there is none for these inputs) and
  // starts the DC and the member, waiting until both serve. False, with a reason, when something
  // did not start within its bound.
  bool Start(std::string& error);
  void Stop();

  const std::string& ClientNamespace() const { return clientNamespace_; }
  // The lab's krb5.conf (default realm, KDC found through the DC's DNS).
  std::string Krb5Config() const { return directory_ / "client/krb5.conf"; }
  // A krb5.conf like the lab's whose default_ccache_name is the given cache: for a cache that
  // krb5.conf alone names; extra lines go to its [libdefaults]. Written below the lab's
  // directory; its path.
  std::string Krb5ConfigNaming(const std::string& defaultCache, const std::string& extra = {}) const;
  // A HOME whose .smb/smb.conf keeps libsmbclient's state below it and names the realm.
  std::string ClientHome() const { return directory_ / "client/home"; }
  // What a process of the client sees: the lab's resolv.conf over /etc/resolv.conf.
  NamespaceMounts ClientMounts() const;
  // HOME and KRB5_CONFIG for the client.
  std::vector<std::string> ClientEnvironment() const;
  // The directory below which a share serves its files, on the server that holds it.
  std::string ShareDirectory(const std::string& share) const;

  // A command inside the client's namespace with its mounts and environment (extra variables
  // in place of the same names).
  CommandResult RunInClient(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                            const std::vector<std::string>& environment = {},
                            const std::string& standardInput = {}) const;
  // body in a forked child inside the client's namespace, as RunBodyInNamespace.
  bool RunInClient(const std::function<std::string()>& body, std::chrono::milliseconds bound,
                   std::string& output, const std::vector<std::string>& environment = {}) const;

  // Gets alice a ticket into the cache with kinit, in the client; lifetime as kinit's -l takes
  // it, empty for the realm's default. Extra variables as for RunInClient (KRB5_CONFIG, ...).
  bool Kinit(const std::string& cache, std::string& error, const std::string& lifetime = {},
             const std::vector<std::string>& environment = {}) const;

  // The saved state of the domain; provisioning takes 5 to 8 s, so it is made once.
  static std::string SavedStatePath();

  // (DomainDirectory.cpp) Publishes a shared folder in the directory: a volume object named
  // name below CN=Computers whose uNCName is uncName, written into the DC's database.
  bool PublishVolume(const std::string& name, const std::string& uncName, std::string& error) const;
  // (DomainDirectory.cpp) Starts wsdd on the DC or the member, announcing its NetBIOS name in
  // the domain, and waits until it answers; -1 with the reason when it did not. The caller stops
  // it with StopAnnouncer.
  pid_t StartAnnouncer(bool onDc, std::string& error) const;
  static void StopAnnouncer(pid_t pid);

 private:
  bool Provision(const std::string& statePath, std::string& error);
  bool Restore(const std::string& statePath, std::string& error);
  void WriteConfiguration();
  bool StartDc(std::string& error);
  bool StartMember(std::string& error);
  bool StartNas(std::string& error);
  bool StopDaemon(pid_t& pid, const std::string& conf);
  bool AdminCommand(const std::vector<std::string>& argv, std::string& error) const;
  NamespaceMounts DaemonMounts(const std::string& runSamba) const;
  std::vector<std::string> ClientEnvironmentWith(const std::vector<std::string>& environment) const;

  TempDir directory_;
  std::string prefix_;
  std::unique_ptr<BridgedNamespaces> network_;
  std::string dcNamespace_;
  std::string memberNamespace_;
  std::string nasNamespace_;
  std::string clientNamespace_;
  pid_t samba_ = -1;
  pid_t winbindd_ = -1;
  pid_t smbd_ = -1;
  pid_t nasSmbd_ = -1;
};

// Takes /tmp/tollvane-adlab.lock for the rest of the process's life, waiting for another holder
// (another test program, another checkout) within the bound. False, with a reason, when it could not.
bool LockDomainLab(std::chrono::seconds bound, std::string& error);

}  // namespace smbtest
