// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetworkBackend.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/credentials/Keyring.h"
#include "platform/smb/HostGate.h"
#include "platform/smb/SmbClient.h"
#include "platform/smb/SmbNetwork.h"
#include "platform/smb/discovery/Discovery.h"

// The real network as the search sees it: the tree is the provider, then the workgroups and
// their servers from NetBIOS browsing merged with those that WS-Discovery and DNS-SD find on the
// local link, then each server's disk shares; share listings and file
// lookups go to the servers over SMB2/3. Every host passes the gate before libsmbclient is
// asked about it.
namespace platform::smb {

constexpr const char* kProviderName = "Samba Network";

class SmbBackend : public NetworkBackend {
 public:
  explicit SmbBackend(SmbOptions options);

  const std::string& InitializationError() const { return client_.InitializationError(); }

  CallStatus OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) override;
  CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                         ShareBatchNT& batch) override;
  CallStatus ShareEnum9x(const std::string& server, ShareBatch9x& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;
  std::vector<std::string> DescribeSources() override;
  uint32_t SupplyCredentials(const std::string& uncPath, const Credentials* credentials) override;
  uint32_t RememberCredentials(const std::string& uncPath) override;
  std::vector<std::string> TakeNotices() override;

 private:
  // Every share of the server as the share service reports it (disk, printer, IPC, ...).
  uint32_t ListShares(const std::string& server, std::vector<DirectoryEntry>& shares);
  CallStatus OpenWorkgroups(std::vector<NetEntry>& entries);
  CallStatus OpenServers(const std::string& workgroup, std::vector<NetEntry>& entries);
  CallStatus OpenShares(const std::string& server, std::vector<NetEntry>& entries);
  // Why a browse for `what` found nothing, as the user reads it.
  std::string BrowseProblem(int error, const std::string& what) const;
  CallStatus BrowseFailure(int error, const std::string& what, const std::string& more) const;
  // Runs beside the NetBIOS browse of the provider level; kept for the workgroup levels below.
  DiscoveryResult Discover();
  std::vector<DiscoveredServer> DiscoveredIn(const std::string& workgroup);

  // What the provider level's sources answered: the NetBIOS browse and discovery, run together.
  struct ProviderAnswer {
    int browseError = 0;
    std::vector<DirectoryEntry> browsed;
    DiscoveryResult discovered;
    std::chrono::steady_clock::time_point taken;
  };
  ProviderAnswer AskProviderSources();
  // The gate, and where it does not know a name, discovery once in a while: a server that only
  // announces itself on the local link can be typed before any search has met it.
  uint32_t CheckHost(const std::string& host, std::string* address);
  // The host that libsmbclient is sent to for the server, noted with the credential store.
  std::string TargetFor(const std::string& server, const std::string& address);
  uint32_t Answer(int error, const std::string& server);

  SmbOptions options_;
  SambaClientSettings settings_;
  std::chrono::milliseconds browseBound_;
  HostGate gate_;
  Keyring keyring_;
  CredentialStore credentials_{keyring_};
  SmbClient client_;
  std::mutex discoveredMutex_;
  std::vector<DiscoveredServer> discovered_;
  std::chrono::steady_clock::time_point lastDiscovery_{};
  bool discoveredOnce_ = false;
  // Asked by DescribeSources and taken by the provider level's open that follows it, so that a
  // search pays for its sources once.
  std::mutex answerMutex_;
  std::optional<ProviderAnswer> pendingAnswer_;
};

}  // namespace platform::smb
