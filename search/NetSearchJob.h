// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/NetResource.h"
#include "system/ShareService.h"
#include "system/FileFind.h"
#include "system/NetworkLevel.h"
#include "system/NetworkProvider.h"
#include "search/ServerPool.h"
#include "search/ThreadJob.h"

constexpr int JOB_DONE = 1;
constexpr int JOB_FOUND = 2;
constexpr int JOB_ABORTED = -1;
constexpr int kResultSlots = 200;

// A record whose strings are the entry's, valid while the entry lives: the walk hands a server's
// work its own copy of the entry, which outlives the batch buffer the entry was read into.
platform::NetResource ResourceOf(const platform::NetEntry& entry);

// The network search: walks the whole network tree, lists every server's shares, probes for the
// product's share and collects every proven location, at most kResultSlots of them. On a
// backend that serves several calls at once, the work of each server (its listing, proofs,
// probes and its own level) runs on a ServerPool beside the walk; its logs, finds and messages
// are written out in the walk's order, so they are the same at every number of calls at once.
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
  // What the walk does with an entry once it is listed: a server's shares are listed and proven,
  // and the server is probed when they prove nothing; a share is probed; a container's level is
  // walked.
  void SearchEntry(const platform::NetResource& entry, int depth);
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

  // Where the servers that the survey names are offered: two levels below the root, the
  // provider's, then their workgroup's.
  static constexpr int kServerDepth = 2;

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
  // SearchEntry for a server, on the pool when there is one.
  void SearchServer(const platform::NetResource& server, int depth);
  // A server's work for the pool, on its own copy of the entry.
  std::function<void()> ServerWork(platform::NetEntry server, int depth);
  // What a server's work held, written out in the walk's order.
  void WriteOut(HeldOutput& output);

  bool overflowReported_ = false;
  std::unique_ptr<ServerPool> pool_;
};
