// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/WsDiscoverySource.h"

#include "network/discovery/DiscoverySources.h"

namespace platform::discovery {

SourceAnswer WsDiscoverySource::Ask() {
  DiscoveryResult result = RunWsDiscovery(options_);
  SourceAnswer answer;
  answer.servers = std::move(result.servers);
  if (!result.reports.empty()) answer.report = std::move(result.reports.front());
  return answer;
}

}  // namespace platform::discovery
