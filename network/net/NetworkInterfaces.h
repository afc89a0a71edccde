// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <netinet/in.h>

#include <optional>
#include <string>
#include <vector>

// The interfaces discovery may send multicast probes from: up, running, multicast-capable and
// not loopback, each with its first IPv4 address and its IPv6 link-local address when it has
// them. Reads the interface list once; does not watch it.
namespace platform::net {

struct LinkInterface {
  std::string name;
  unsigned index = 0;
  std::optional<sockaddr_in> ipv4;
  std::optional<sockaddr_in6> ipv6LinkLocal;
};

std::vector<LinkInterface> SuitableInterfaces();

// An IPv4 address of an interface that is up, can broadcast and is not loopback, with the
// broadcast address to send to. An address added without one (common in containers) has none,
// or the C library reports the address itself: the broadcast is then derived from address and
// netmask, as Samba's own tools do. A /31 or /32 address has no broadcast and is left out.
struct BroadcastInterface {
  std::string name;
  sockaddr_in address{};
  sockaddr_in broadcast{};
};

std::vector<BroadcastInterface> BroadcastInterfaces();

}  // namespace platform::net
