// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "network/net/SocketAddress.h"

// The one HTTP request that WS-Discovery's metadata needs, over a bounded connection: the
// connect, the send and the read end by one deadline. Not an HTTP client: no redirects, no
// keep-alive, one request per connection.
namespace platform::discovery {

// Sends request and reads the reply until ParseHttpReply finds it complete, within the bound
// and the size cap. False, with a reason, otherwise.
bool ExchangeHttp(const net::SocketAddress& address, const std::string& request, int timeoutMilliseconds,
                  std::string& body, std::string& error);

}  // namespace platform::discovery
