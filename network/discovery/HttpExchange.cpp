// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/HttpExchange.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Deadline.h"
#include "network/discovery/HttpReply.h"
#include "network/net/BoundedConnect.h"

namespace platform::discovery {

bool ExchangeHttp(const net::SocketAddress& address, const std::string& request, int timeoutMilliseconds,
                  std::string& body, std::string& error) {
  const Deadline deadline = Deadline::After(std::chrono::milliseconds(timeoutMilliseconds));
  const host::Descriptor socket = net::StartConnect(address);
  if (socket.Get() < 0) {
    error = std::string("connect: ") + std::strerror(errno);
    return false;
  }
  pollfd waiting{socket.Get(), POLLOUT, 0};
  size_t sent = 0;
  bool connected = false;
  while (sent < request.size()) {
    if (!PollUntil({&waiting, 1}, deadline)) {
      error = connected ? "timed out sending" : "timed out connecting";
      return false;
    }
    if (!connected && net::ConnectError(socket.Get()) != 0) {
      error = "connection refused or reset";
      return false;
    }
    connected = true;
    const ssize_t wrote = send(socket.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
      error = std::string("send: ") + std::strerror(errno);
      return false;
    }
    if (wrote > 0) sent += static_cast<size_t>(wrote);
  }
  std::string reply;
  char buffer[8192];
  waiting.events = POLLIN;
  while (true) {
    if (!PollUntil({&waiting, 1}, deadline)) {
      error = "timed out reading the reply";
      return false;
    }
    const ssize_t got = recv(socket.Get(), buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got < 0) {
      error = std::string("recv: ") + std::strerror(errno);
      return false;
    }
    const bool closed = got == 0;
    // One byte past the cap is enough for the parser to refuse the reply as too large.
    reply.append(buffer, static_cast<size_t>(std::min<ssize_t>(got, static_cast<ssize_t>(kMaxHttpReplyBytes + 1 - reply.size()))));
    const HttpProgress progress = ParseHttpReply(reply, closed, body, error);
    if (progress == HttpProgress::Complete) return true;
    if (progress == HttpProgress::Failed) return false;
    if (closed) {
      error = "connection closed early";
      return false;
    }
  }
}

}  // namespace platform::discovery
