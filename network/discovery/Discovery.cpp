// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/Discovery.h"

#include "network/discovery/DnsSdSource.h"
#include "network/discovery/WsDiscoverySource.h"

namespace platform::discovery {
namespace {

DiscoveryResult AskAndMerge(const std::vector<ServerSource*>& sources, const std::string& workgroup) {
  return MergeAnswers(AskTogether(sources), workgroup);
}

}  // namespace

DiscoveryResult DiscoverServers(const DiscoveryOptions& options) {
  WsDiscoverySource wsDiscovery(options);
  DnsSdSource dnsSd(options);
  return AskAndMerge({&wsDiscovery, &dnsSd}, options.defaultWorkgroup);
}

DiscoveryResult DiscoverWithWsDiscovery(const DiscoveryOptions& options) {
  WsDiscoverySource wsDiscovery(options);
  return AskAndMerge({&wsDiscovery}, options.defaultWorkgroup);
}

DiscoveryResult DiscoverWithDnsSd(const DiscoveryOptions& options) {
  DnsSdSource dnsSd(options);
  return AskAndMerge({&dnsSd}, options.defaultWorkgroup);
}

}  // namespace platform::discovery
