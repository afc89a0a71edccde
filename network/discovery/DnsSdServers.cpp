// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/DnsSdServers.h"

#include <algorithm>

#include "network/discovery/ServerNames.h"
#include "network/net/SocketAddress.h"

namespace platform::discovery {

std::vector<DiscoveredServer> DnsSdServers(const std::vector<DnsSdAnswer>& answers,
                                           const std::vector<bool>& acceptsSmb, DnsSdTally& tally) {
  std::vector<DiscoveredServer> servers;
  // One service is announced once per interface and address family; it counts once.
  std::vector<std::string> instances;
  std::vector<std::string> reached;
  for (size_t i = 0; i < answers.size(); ++i) {
    const DnsSdAnswer& answer = answers[i];
    if (std::find(instances.begin(), instances.end(), answer.instance) == instances.end())
      instances.push_back(answer.instance);
    net::SocketAddress address;
    if (!net::MakeSocketAddress(answer.address, 445, answer.interfaceIndex, address)) continue;
    if (i >= acceptsSmb.size() || !acceptsSmb[i]) continue;
    reached.push_back(answer.instance);
    DiscoveredServer server;
    server.address = net::AddressText(reinterpret_cast<const sockaddr*>(&address.storage), true);
    const std::string label = TrimBlanks(answer.hostName.substr(0, answer.hostName.find('.')));
    const std::string instance = TrimBlanks(answer.instance);
    if (IsUsableServerName(label)) {
      server.name = label;
    } else if (IsUsableServerName(instance)) {
      server.name = instance;
    } else {
      server.name = server.address;
      ++tally.unusableNames;
    }
    server.sources = {kSourceDnsSd};
    MergeServers(servers, {server});
  }
  tally.services = static_cast<int>(instances.size());
  for (const std::string& instance : instances)
    if (std::find(reached.begin(), reached.end(), instance) == reached.end()) ++tally.withoutSmb;
  return servers;
}

}  // namespace platform::discovery
