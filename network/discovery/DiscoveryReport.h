// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "network/discovery/Discovery.h"
#include "network/discovery/ListeningWindow.h"
#include "network/discovery/WsdExchange.h"

// The one line per source that servers.txt gets: what was found, and when nothing was, why.
namespace platform::discovery {

struct WsdTally {
  int devices = 0;
  int channels = 0;
  std::vector<std::string> interfaces;  // "eth0 IPv4", ...
  ExchangeCounts counts;
  int sendErrors = 0;
  int metadataUnread = 0;
  int withoutSmb = 0;
  int unnamed = 0;
};

struct DnsSdTally {
  int services = 0;
  int resolveFailures = 0;
  int withoutSmb = 0;
  int unusableNames = 0;
  bool browseFailed = false;
};

// "HOSTA at 10.0.0.2 (workgroup LAB), ..." with at most eight servers named.
std::string ListServers(const std::vector<DiscoveredServer>& servers);

// Where nothing answered, the line says how the window ended: when every answer was due (the
// protocol's own bound), or at the window's bound in milliseconds.
std::string DescribeWsDiscovery(const std::vector<DiscoveredServer>& servers, const WsdTally& tally,
                                const ListeningWindow& window);
std::string DescribeDnsSd(const std::vector<DiscoveredServer>& servers, const DnsSdTally& tally,
                          const ListeningWindow& window);

}  // namespace platform::discovery
