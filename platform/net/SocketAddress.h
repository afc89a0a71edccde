// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// IP addresses as the discovery sources pass them around, and the bounded TCP calls they make:
// every connect, send and read ends by a deadline, so a dead or silent peer costs the bound
// and no more.
namespace platform::discovery {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// An IP literal (IPv6 without a zone) and port; scopeId is the interface index for a
// link-local IPv6 address. False when text is no IP literal.
bool MakeSocketAddress(std::string_view text, uint16_t port, unsigned scopeId, SocketAddress& address);

// The address as an IP literal; a link-local IPv6 address gets "%" and its interface's name
// when withZone is set.
std::string AddressText(const sockaddr* address, bool withZone);

bool IsLinkLocalIpv6(const sockaddr* address);

// Which of the addresses accept a TCP connection within timeoutMilliseconds, all tried at once.
std::vector<bool> AcceptTcp(const std::vector<SocketAddress>& addresses, int timeoutMilliseconds);

// Sends request and reads the reply until ParseHttpReply finds it complete, within the bound
// and the size cap. False, with a reason, otherwise.
bool ExchangeHttp(const SocketAddress& address, const std::string& request, int timeoutMilliseconds,
                  std::string& body, std::string& error);

}  // namespace platform::discovery
