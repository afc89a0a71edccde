// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/NetworkBackend.h"
#include "network/discovery/ServerSource.h"
#include "network/smb/SmbClient.h"

// NetBIOS browsing as a source of servers: the workgroups that the browse masters know, for the
// network's top level, and the servers of one workgroup below it, both through the client's
// bounded browse. Says in the user's words why a browse found nothing. Knows nothing of what
// discovery found; the backend merges both.
namespace platform::smb {

class NetbiosSource : public discovery::ServerSource {
 public:
  NetbiosSource(SmbClient& client, std::chrono::milliseconds bound) : client_(client), bound_(bound) {}

  // The workgroups, and one line: how many and which, or why none.
  SourceAnswer Ask() override;

  // The servers that browsing lists in the workgroup, in its order; the browse's errno.
  int ServersIn(const std::string& workgroup, std::vector<DiscoveredServer>& servers);

  // The servers of one workgroup of several browsed at once: its place among them, the
  // browse's errno and the servers, which name the workgroup as it was asked for.
  using ServersListed = std::function<void(size_t place, int error, std::vector<DiscoveredServer>& servers)>;
  // Ask, with the servers of each of `workgroups` browsed at the same moment in the same run of
  // the browse program, each list handed to `listed` as soon as it is in (a servers browse does
  // not wait for the master's other answers, as the workgroup list does), before this returns.
  SourceAnswer AskWithServersOf(const std::vector<std::string>& workgroups, const ServersListed& listed);
  // The servers of every workgroup, browsed at once in one run.
  void ServersInAll(const std::vector<std::string>& workgroups, const ServersListed& listed);

  // Why a browse for `what` ("workgroup", "server in workgroup LAB") found nothing.
  std::string Problem(int error, const std::string& what) const;
  // The failure of a level that the browse could not fill: the provider's extended error with
  // Problem's text and `more` behind it, or access denied.
  CallStatus Failure(int error, const std::string& what, const std::string& more) const;

 private:
  SmbClient& client_;
  std::chrono::milliseconds bound_;
};

}  // namespace platform::smb
