// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include "platform/NetworkBackend.h"

// The real network through libsmbclient. Every call is serialised (the library is not safe from
// two threads) and bounded in time, name lookup and TCP connect included.
namespace platform::smb {

// The provider's name in the tree, in its entries and in its extended errors.
constexpr const char* kProviderName = "Samba Network";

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
};

std::unique_ptr<NetworkBackend> CreateSmbNetwork(std::string& error, SmbOptions options = {});

}  // namespace platform::smb
