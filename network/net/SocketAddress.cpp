// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/net/SocketAddress.h"

#include <arpa/inet.h>
#include <net/if.h>

namespace platform::net {

bool MakeSocketAddress(std::string_view text, uint16_t port, unsigned scopeId, SocketAddress& address) {
  address = SocketAddress();
  const std::string copy(text);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  if (inet_pton(AF_INET, copy.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    address.length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
  if (inet_pton(AF_INET6, copy.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    v6->sin6_scope_id = IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) ? scopeId : 0;
    address.length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

bool IsIpLiteral(std::string_view text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  text = text.substr(0, text.find('%'));
  SocketAddress ignored;
  return MakeSocketAddress(text, 0, 0, ignored);
}

void SetPort(SocketAddress& address, uint16_t port) {
  if (address.storage.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = htons(port);
  else if (address.storage.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = htons(port);
}

bool IsLinkLocalIpv6(const sockaddr* address) {
  return address->sa_family == AF_INET6 &&
         IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
}

std::string AddressText(const sockaddr* address, bool withZone) {
  char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
  }
  if (address->sa_family != AF_INET6) return {};
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  std::string result = text;
  char name[IF_NAMESIZE] = {};
  if (withZone && IsLinkLocalIpv6(address) && v6->sin6_scope_id != 0 &&
      if_indextoname(v6->sin6_scope_id, name) != nullptr)
    result += std::string("%") + name;
  return result;
}

}  // namespace platform::net
