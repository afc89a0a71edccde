// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <vector>

#include "base/Deadline.h"
#include "host/Descriptor.h"
#include "network/net/SocketAddress.h"

// TCP connects that end by a deadline, so that a dead or silent peer costs the bound and no
// more: the one place where the gate and the discovery sources start, wait for and judge a
// connect. Not a client: what is sent over a connection is the caller's.
namespace platform::net {

// The clock of every deadline, for the sources that plan their rounds on it.
using Clock = Deadline::Clock;

// A non-blocking socket with its connect to address under way or done; none (-1) when the
// socket or the connect failed at once, with errno telling why.
host::Descriptor StartConnect(const SocketAddress& address);

// 0 when the connect of a socket that poll() reported writable succeeded, else its errno.
int ConnectError(int socket);

// The gate needs only to know that the host answers, so it stops at the first connection;
// discovery reports each address, so it waits for every one.
enum class ConnectWait { UntilFirst, UntilAll };

enum class ConnectState { Accepted, Failed, Unsettled };

struct ConnectAttempt {
  ConnectState state = ConnectState::Unsettled;
  int error = 0;  // the errno when Failed
};

// Connects to every address at once within bound: one attempt per address, in their order.
// Unsettled: the bound ended first, or UntilFirst stopped once another was accepted.
std::vector<ConnectAttempt> ConnectTcp(const std::vector<SocketAddress>& addresses,
                                       std::chrono::milliseconds bound, ConnectWait wait);

// For each attempt, whether it was accepted.
std::vector<bool> WhichAccepted(const std::vector<ConnectAttempt>& attempts);

}  // namespace platform::net
