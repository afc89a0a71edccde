// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/net/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>

namespace platform::net {
namespace {

constexpr size_t kMaxInterfaces = 32;

}  // namespace

std::vector<LinkInterface> SuitableInterfaces() {
  std::vector<LinkInterface> interfaces;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
    const unsigned flags = entry->ifa_flags;
    if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_MULTICAST) == 0 ||
        (flags & IFF_LOOPBACK) != 0)
      continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
    if (family == AF_INET6 && !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) continue;
    auto found = std::find_if(interfaces.begin(), interfaces.end(),
                              [&](const LinkInterface& known) { return known.name == entry->ifa_name; });
    if (found == interfaces.end()) {
      const unsigned index = if_nametoindex(entry->ifa_name);
      if (index == 0 || interfaces.size() >= kMaxInterfaces) continue;
      interfaces.push_back(LinkInterface{entry->ifa_name, index, std::nullopt, std::nullopt});
      found = interfaces.end() - 1;
    }
    if (family == AF_INET && !found->ipv4)
      found->ipv4 = *reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (family == AF_INET6 && !found->ipv6LinkLocal) {
      found->ipv6LinkLocal = *v6;
      found->ipv6LinkLocal->sin6_scope_id = found->index;
    }
  }
  freeifaddrs(list);
  return interfaces;
}

std::vector<BroadcastInterface> BroadcastInterfaces() {
  std::vector<BroadcastInterface> interfaces;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs* entry = list; entry != nullptr && interfaces.size() < kMaxInterfaces;
       entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr || entry->ifa_addr->sa_family != AF_INET)
      continue;
    const unsigned flags = entry->ifa_flags;
    if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 || (flags & IFF_BROADCAST) == 0) continue;
    BroadcastInterface found;
    found.name = entry->ifa_name;
    std::memcpy(&found.address, entry->ifa_addr, sizeof found.address);
    const uint32_t address = ntohl(found.address.sin_addr.s_addr);
    uint32_t broadcast = 0;
    if (entry->ifa_broadaddr != nullptr && entry->ifa_broadaddr->sa_family == AF_INET)
      broadcast = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr);
    if (broadcast == 0 || broadcast == address) {
      if (entry->ifa_netmask == nullptr || entry->ifa_netmask->sa_family != AF_INET) continue;
      const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
      if (~mask <= 1u) continue;  // /31 and /32: no broadcast address
      broadcast = address | ~mask;
    }
    found.broadcast.sin_family = AF_INET;
    found.broadcast.sin_addr.s_addr = htonl(broadcast);
    interfaces.push_back(found);
  }
  freeifaddrs(list);
  return interfaces;
}

}  // namespace platform::net
