// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "network/discovery/ServerMerge.h"
#include "network/discovery/ServerSource.h"

// Finds SMB servers on the local link where the NetBIOS browse service is gone: WS-Discovery
// (what Windows and wsdd answer) and DNS-SD (_smb._tcp through avahi-daemon). Every reply is
// untrusted; a host is offered only when it accepts a TCP connection on port 445 within the
// bound. Discovery never touches libsmbclient, so it may run beside the serialised SMB calls.
// It does not browse workgroups: the NetBIOS servers of the backend are merged in by the caller.
namespace platform::discovery {

struct DiscoveryOptions {
  // The longest that probes are answered and DNS-SD announcements collected. Each source
  // stops listening sooner once its protocol says every answer is in (ListeningWindow).
  int windowMilliseconds = 1500;
  // False: the window is listened to its end (a slow link, whose peers answer later than the
  // protocols allow them).
  bool closeWhenSettled = true;
  // For a WS-Discovery endpoint that answered without an address to fetch its metadata from.
  int resolveTimeoutMilliseconds = 1000;
  // Connect, send and read of one metadata request, together.
  int httpTimeoutMilliseconds = 1000;
  // The TCP connect to port 445 that decides whether a host is offered.
  int smbCheckTimeoutMilliseconds = 1000;
  // Given to servers whose sources name no workgroup (DNS-SD, a computer not joined).
  std::string defaultWorkgroup;
  bool useWsDiscovery = true;
  bool useDnsSd = true;
};

// Both sources at once (AskTogether), merged with MergeAnswers; one report per source, also when disabled.
// Returns within the window plus the resolve, metadata and port 445 bounds.
DiscoveryResult DiscoverServers(const DiscoveryOptions& options);

// Each source alone, unmerged with the other (its own duplicates are already folded).
DiscoveryResult DiscoverWithWsDiscovery(const DiscoveryOptions& options);
DiscoveryResult DiscoverWithDnsSd(const DiscoveryOptions& options);

}  // namespace platform::discovery
