// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "platform/SourceSurvey.h"

// The one place where what several sources of servers answered becomes one list: servers folded
// by name and by address, the default workgroup given where no source named one, the network's
// top level of workgroups, and one workgroup's servers. Asks no source itself.
namespace platform::discovery {

struct DiscoveryResult {
  std::vector<DiscoveredServer> servers;
  std::vector<DiscoverySourceReport> reports;
};

// Folds more into into: an entry of more that names a server already present (the same name,
// ignoring case and a ".local" suffix, or the same address) adds its sources and fills what the
// present entry lacks; any other entry is appended. The order of into is kept.
void MergeServers(std::vector<DiscoveredServer>& into, const std::vector<DiscoveredServer>& more);

// The servers of all answers merged in the answers' order, and their reports in that order. Every
// server that no source gave a workgroup gets defaultWorkgroup, after the merge, since another
// source may still name the real one.
DiscoveryResult MergeAnswers(const std::vector<SourceAnswer>& answers,
                             const std::string& defaultWorkgroup);

// The network's top level: the workgroups that sources listed themselves, in the answers' order,
// then those of the merged servers; each once, ASCII case ignored, the first spelling kept.
std::vector<SurveyedWorkgroup> MergeWorkgroups(const std::vector<SourceAnswer>& answers,
                                               const std::vector<DiscoveredServer>& servers);

// The servers of one workgroup (ASCII case ignored) among servers, in their order.
std::vector<DiscoveredServer> ServersInWorkgroup(const std::vector<DiscoveredServer>& servers,
                                                 const std::string& workgroup);

}  // namespace platform::discovery
