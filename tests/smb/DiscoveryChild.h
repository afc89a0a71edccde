// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <map>
#include <string>
#include <vector>

#include "network/discovery/Discovery.h"

// What discovery found inside a lab's client namespace, carried out of the forked child as
// text: the servers, each source's report (with how its window ended) and the time it took.
namespace discoverytest {

using platform::discovery::DiscoveredServer;
using platform::discovery::DiscoveryResult;
using platform::discovery::DiscoverySourceReport;

struct Found {
  std::vector<DiscoveredServer> servers;
  std::map<std::string, DiscoverySourceReport> reports;
  int elapsedMilliseconds = 0;
};

// Tab-separated lines; names from the labs carry no tabs.
std::string Serialise(const DiscoveryResult& result, int elapsedMilliseconds);
Found Parse(const std::string& text);

// The source's servers.txt line, or "(no report)".
std::string Summary(const Found& found, const std::string& source);
const DiscoveredServer* Named(const Found& found, const std::string& name);
// The names found, sorted.
std::vector<std::string> Names(const Found& found);

}  // namespace discoverytest
