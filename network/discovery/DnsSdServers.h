// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "network/discovery/Discovery.h"
#include "network/discovery/DiscoveryReport.h"

// What DNS-SD resolved for _smb._tcp, turned into servers. Kept apart from the Avahi calls so
// that recorded answers can be checked without a daemon.
namespace platform::discovery {

struct DnsSdAnswer {
  std::string instance;  // the service's instance name, any UTF-8
  std::string hostName;  // "hosta.local"
  std::string address;   // IP literal, without a zone
  unsigned interfaceIndex = 0;
  uint16_t port = 0;
};

// Named after the host name's first label, else the instance name, else the address; only
// answers whose host accepts SMB on port 445 (acceptsSmb, one per answer) are kept.
std::vector<DiscoveredServer> DnsSdServers(const std::vector<DnsSdAnswer>& answers,
                                           const std::vector<bool>& acceptsSmb, DnsSdTally& tally);

}  // namespace platform::discovery
