// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/DnsSdSource.h"

#include "network/discovery/DiscoverySources.h"

namespace platform::discovery {

SourceAnswer DnsSdSource::Ask() {
  DiscoveryResult result = RunDnsSd(options_);
  SourceAnswer answer;
  answer.servers = std::move(result.servers);
  if (!result.reports.empty()) answer.report = std::move(result.reports.front());
  return answer;
}

}  // namespace platform::discovery
