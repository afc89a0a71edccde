// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program and its network helpers share of the SMB backend: the provider's name, how
// its server entries are keyed, the bounds and the discovery setting that the program hands to the helpers and to its own host
// gate. None of it needs libsmbclient, so the program's side of the helpers reads it without the
// backend. The options keep their backend's name: one of their bounds is libsmbclient's own
// request time-out.
namespace platform::gate {

// The provider's name in the tree, in its entries and in its extended errors.
constexpr const char* kProviderName = "Samba Network";

// A server's entry is keyed "server:NAME": the program routes the calls below it by that name.
constexpr const char* kServerKeyPrefix = "server:";

enum class ServerDiscovery {
  // NetBIOS browsing only: nothing is sent to multicast groups (tests on a real interface).
  Off,
  // Servers found by WS-Discovery and DNS-SD on the local link join the browsed ones.
  LocalLink,
};

struct SmbOptions {
  // A host must accept a TCP connection on port 445 (or 139) within this bound.
  int connectTimeoutMilliseconds = 1500;
  // Name lookup through the host's resolver is given up after this bound.
  int nameLookupTimeoutMilliseconds = 1500;
  // libsmbclient's own time-out for a server that accepted the connection and then is silent.
  int requestTimeoutMilliseconds = 4000;
  ServerDiscovery discovery = ServerDiscovery::LocalLink;
  // 0: discovery listens until its protocols say every answer is in, at most 1.5 s. Any other
  // value: it listens this long, for a slow link whose peers answer later than that.
  int discoveryWindowMilliseconds = 0;
};

}  // namespace platform::gate
