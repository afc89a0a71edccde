// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "network/discovery/Discovery.h"

// Each source's run as DiscoverServers merges it: no default workgroup filled in yet, since
// another source may still name the real one.
namespace platform::discovery {

DiscoveryResult RunWsDiscovery(const DiscoveryOptions& options);
DiscoveryResult RunDnsSd(const DiscoveryOptions& options);

}  // namespace platform::discovery
