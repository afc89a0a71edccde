// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <string>

#include "platform/NetResource.h"
#include "search/ThreadJob.h"

constexpr int JOB_DONE = 1;
constexpr int JOB_FOUND = 2;
constexpr int JOB_ABORTED = -1;
constexpr int kResultSlots = 200;

// The network search: walks the whole network tree, lists every server's shares, probes for the
// product's share and collects every proven location, at most kResultSlots of them.
class CNetSearchJob : public CThreadJob {
 public:
  CNetSearchJob() = default;
  ~CNetSearchJob() override;

  uint32_t Run() override;
  void OnAbandoned() override;
  void AddResult(std::string location);
  void AppendServersLog(std::string text);

  // Walk.
  bool WalkNetwork(int depth, const platform::NetResource* parent);
  void ReportExtendedError();

  // Share listing.
  bool ListServerShares(std::string server);
  bool ListSharesNT(std::string server);
  bool ListShares9x(std::string server);

  // Share probe.
  void AcceptCandidate(std::string name);
  bool FindProductShare(std::string name, std::string& candidate);
  bool ProbeFolder(std::string name, std::string folder, std::string& candidate);

  // A tree deeper than this is not descended further (a provider that loops would otherwise
  // exhaust the stack).
  static constexpr int kMaxDepth = 64;

  int m_bLogServers = 0;
  int m_nCount = 0;
  std::array<std::string, kResultSlots> m_strResults;
  int m_nPlatformId = 0;

 private:
  bool overflowReported_ = false;
};
