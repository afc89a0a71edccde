// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetworkBackend.h"
#include "network/credentials/CredentialStore.h"
#include "network/credentials/Keyring.h"
#include "network/discovery/DirectorySource.h"
#include "network/gate/HostGate.h"
#include "network/smb/KerberosLogon.h"
#include "network/smb/NetbiosSource.h"
#include "network/smb/NonDiskShares.h"
#include "network/smb/SmbClient.h"
#include "network/smb/SmbNetwork.h"

// The real network as the search sees it: the tree is the provider, then the workgroups and
// their servers from NetBIOS browsing merged with those that WS-Discovery and DNS-SD find on the
// local link, then each server's disk shares; share listings and file lookups go to the servers
// over SMB2/3. Every host passes the gate before libsmbclient is asked about it.
namespace platform::smb {

class SmbBackend : public NetworkBackend {
 public:
  // Without a gate of its own, the backend decides reachability itself.
  explicit SmbBackend(gate::SmbOptions options,
                      std::unique_ptr<gate::HostReachability> reachability = nullptr);

  const std::string& InitializationError() const { return client_.InitializationError(); }

  CallStatus OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) override;
  CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                         ShareBatchNT& batch) override;
  CallStatus ShareEnum9x(const std::string& server, ShareBatch9x& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;
  std::vector<NetEntry> BeginSurvey() override;
  SourceSurvey SurveySources() override;
  SourceSurvey SurveyAsServersArrive(const ServerArrived& arrived) override;
  void UseSurvey(SourceSurvey survey) override;
  uint32_t SupplyCredentials(const std::string& uncPath, const Credentials* credentials) override;
  uint32_t RememberCredentials(const std::string& uncPath) override;
  std::vector<std::string> TakeNotices() override;

 private:
  // Every share of the server as the share service reports it (disk, printer, IPC, ...).
  uint32_t ListShares(const std::string& server, std::vector<DirectoryEntry>& shares);
  CallStatus OpenWorkgroups(const SourceSurvey& survey, std::vector<NetEntry>& entries);
  CallStatus OpenServers(const std::string& workgroup, std::vector<NetEntry>& entries);
  // The servers that the survey in use browsed in the workgroup; false when it did not.
  bool BrowsedInSurvey(const std::string& workgroup, std::vector<DiscoveredServer>& servers,
                       int& error);
  CallStatus OpenShares(const std::string& server, std::vector<NetEntry>& entries);
  // The shares that a source published for the server (the directory's shared folders).
  std::vector<std::string> PublishedShares(const std::string& server);
  // WS-Discovery, DNS-SD and the domain's directory together, beside the NetBIOS browse; each
  // source's answer also goes to `answered` the moment it is in, on that source's thread.
  std::vector<SourceAnswer> AskDiscovery(const std::function<void(const SourceAnswer&)>& answered = {});
  // The directory of the realm whose ticket the user holds, or why none is asked.
  static discovery::DirectoryOptions DirectoryOptions();
  // A survey whose browse has answered while discovery may still be listening.
  struct SurveyInProgress {
    std::future<std::vector<SourceAnswer>> discovered;
    SourceAnswer netbios;
    std::vector<BrowsedWorkgroup> browsed;
  };
  // Servers handed on while a survey runs: those browsing named, then each discovery source's
  // that no earlier one named, once what the directory publishes for them is known.
  class Arrivals;
  // Without arrivals, the servers of the workgroups are left to the walk's own browse.
  SurveyInProgress StartSurvey(const std::shared_ptr<Arrivals>& arrivals = nullptr);
  SourceSurvey FinishSurvey(SurveyInProgress progress);
  // Keeps what discovery found for the workgroup levels below and for the gate.
  void Adopt(const std::vector<SourceAnswer>& answers);
  // Servers that discovery found, as the gate and the listings know them from now on: each
  // reached by the address it answered from, and listed with the shares published for it.
  void Know(const std::vector<DiscoveredServer>& servers);
  // The gate, and where it does not know a name, discovery once in a while: a server that only
  // announces itself on the local link can be typed before any search has met it.
  uint32_t CheckHost(const std::string& host, std::string* address);
  // The host that libsmbclient is sent to for the server, noted with the credential store.
  std::string TargetFor(const std::string& server, const std::string& address);
  uint32_t Answer(int error);
  // Makes the call (target: what libsmbclient is sent to for the server; share: empty for the
  // server's share list), and again while the credential store has something else to offer the
  // share after a refusal: the server's saved password once the share has refused the guest.
  // A saved password is first verified at the server's IPC share. `refusedForItsKind`, when
  // given, tells a first refusal that comes from the share's kind, which no account changes.
  // The call's last errno.
  int WithCredentials(const std::string& server, const std::string& target, const std::string& share,
                      const std::function<int()>& call,
                      const std::function<bool()>& refusedForItsKind = {});
  // Logs in at the server's IPC share with each saved password that the share would be offered
  // next and that the server has not yet accepted in this search, until one is accepted.
  void VerifySavedPasswords(const std::string& server, const std::string& target,
                            const std::string& share);
  // Whether a refusal below the share comes from the share's kind (a printer, an IPC share):
  // the server's listing is read once if no listing told it yet.
  bool RefusedForItsKind(const std::string& server, const std::string& share);

  gate::SmbOptions options_;
  gate::SambaClientSettings settings_;
  std::chrono::milliseconds browseBound_;
  std::unique_ptr<gate::HostReachability> gate_;
  Keyring keyring_;
  CredentialStore credentials_{keyring_};
  KerberosLogon logons_{credentials_};
  SmbClient client_;
  NetbiosSource netbios_;
  NonDiskShares nonDiskShares_;
  std::mutex discoveredMutex_;
  std::vector<DiscoveredServer> discovered_;
  std::chrono::steady_clock::time_point lastDiscovery_{};
  bool discoveredOnce_ = false;
  // The survey that a search handed back for its walk: the provider level is built from it
  // instead of asking the sources again. Untaken outside a search.
  std::mutex surveyMutex_;
  SourceSurvey surveyInUse_;
  // Begun by BeginSurvey and finished by the SurveySources call that follows it.
  std::optional<SurveyInProgress> begun_;
};

}  // namespace platform::smb
