// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/NetResource.h"
#include "system/ShareService.h"
#include "system/FileFind.h"
#include "system/NetworkLevel.h"
#include "system/NetworkProvider.h"
#include "search/ThreadJob.h"

constexpr int JOB_DONE = 1;
constexpr int JOB_FOUND = 2;
constexpr int JOB_ABORTED = -1;
constexpr int kResultSlots = 200;

// The network search: walks the whole network tree, lists every server's shares, probes for the
// product's share and collects every proven location, at most kResultSlots of them. On a
// backend that serves several calls at once, the calls the walk will make next are fetched
// ahead of it (SearchPrefetch); the walk itself, its logs and its finds stay one sequence.
class CNetSearchJob : public CThreadJob {
 public:
  CNetSearchJob();
  ~CNetSearchJob() override;

  uint32_t Run() override;
  void OnAbandoned() override;
  void AddResult(std::string location);
  void AppendServersLog(std::string text);

  // Walk.
  bool WalkNetwork(int depth, const platform::NetResource* parent);
  // A failed open (WNOE) or read (WNER) of a level, with the provider's extended error.
  void ReportFailure(const char* call, uint32_t result, const platform::ProviderFailure& failure);
  void ReportExtendedError(const platform::ExtendedError& error);

  // Share listing.
  bool ListServerShares(std::string server);
  bool ListSharesNT(std::string server);
  bool ListShares9x(std::string server);
  bool ProveShare(const std::string& server, const std::string& name);

  // Share probe.
  void AcceptCandidate(std::string name);
  bool FindProductShare(std::string name, std::string& candidate);
  bool ProbeFolder(std::string name, std::string folder, std::string& candidate);

  // The 95-line listing's buffer, and how many records it holds.
  static constexpr uint16_t k9xBufferSize = 840;
  static constexpr uint16_t k9xRecordsThatFit = k9xBufferSize / sizeof(platform::ShareInfo50);

  // A tree deeper than this is not descended further (a provider that loops would otherwise
  // exhaust the stack).
  static constexpr int kMaxDepth = 64;

  int m_bLogServers = 0;
  int m_nCount = 0;
  std::array<std::string, kResultSlots> m_strResults;
  int m_nPlatformId = 0;

 private:
  // The search's own way to the network while it fetches ahead of the walk (see Run).
  struct Route;
  platform::NetworkProvider& Provider();
  platform::ShareService& Shares();
  platform::FileFinder& Files();

  bool overflowReported_ = false;
  std::unique_ptr<Route> route_;
};
