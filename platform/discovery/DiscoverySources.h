// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/discovery/Discovery.h"

// Each source's run as DiscoverServers merges it: no default workgroup filled in yet, since
// another source may still name the real one.
namespace platform::smb::discovery {

DiscoveryResult RunWsDiscovery(const DiscoveryOptions& options);
DiscoveryResult RunDnsSd(const DiscoveryOptions& options);

// Gives the default workgroup to every server that no source gave one.
void FillDefaultWorkgroup(std::vector<DiscoveredServer>& servers, const std::string& workgroup);

}  // namespace platform::smb::discovery
