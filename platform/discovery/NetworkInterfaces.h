// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <netinet/in.h>

#include <optional>
#include <string>
#include <vector>

// The interfaces discovery may send multicast probes from: up, running, multicast-capable and
// not loopback, each with its first IPv4 address and its IPv6 link-local address when it has
// them. Reads the interface list once; does not watch it.
namespace platform::discovery {

struct LinkInterface {
  std::string name;
  unsigned index = 0;
  std::optional<sockaddr_in> ipv4;
  std::optional<sockaddr_in6> ipv6LinkLocal;
};

std::vector<LinkInterface> SuitableInterfaces();

}  // namespace platform::discovery
