// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>

// IP addresses as the gate and the discovery sources pass them around. Not a resolver: names
// go to the gate's lookup; this reads and writes literals only.
namespace platform::net {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// An IP literal (IPv6 without a zone) and port; scopeId is the interface index for a
// link-local IPv6 address. False when text is no IP literal.
bool MakeSocketAddress(std::string_view text, uint16_t port, unsigned scopeId, SocketAddress& address);

// Whether text is an IP literal as the gate writes a target: IPv6 possibly in brackets and with
// a zone. Anything else is a name.
bool IsIpLiteral(std::string_view text);

// The same address on another port.
void SetPort(SocketAddress& address, uint16_t port);

// The address as an IP literal; a link-local IPv6 address gets "%" and its interface's name
// when withZone is set.
std::string AddressText(const sockaddr* address, bool withZone);

bool IsLinkLocalIpv6(const sockaddr* address);

}  // namespace platform::net
