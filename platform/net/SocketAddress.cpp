// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/discovery/SocketAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/discovery/HttpReply.h"

namespace platform::discovery {
namespace {

using Clock = std::chrono::steady_clock;

int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// A non-blocking socket with its connect under way (or already failed: -1).
int StartConnect(const SocketAddress& address) {
  const int fd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0 ||
      errno == EINPROGRESS)
    return fd;
  close(fd);
  return -1;
}

bool Connected(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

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

std::vector<bool> AcceptTcp(const std::vector<SocketAddress>& addresses, int timeoutMilliseconds) {
  std::vector<bool> accepted(addresses.size(), false);
  std::vector<Descriptor> sockets;
  std::vector<pollfd> waiting;
  std::vector<size_t> owner;
  for (size_t i = 0; i < addresses.size(); ++i) {
    sockets.emplace_back(StartConnect(addresses[i]));
    if (sockets.back().Get() < 0) continue;
    waiting.push_back(pollfd{sockets.back().Get(), POLLOUT, 0});
    owner.push_back(i);
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  size_t open = waiting.size();
  // Each round settles at least one socket or ends at the deadline.
  while (open > 0) {
    const int left = Remaining(deadline);
    const int ready = poll(waiting.data(), waiting.size(), left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    for (size_t k = 0; k < waiting.size(); ++k) {
      if (waiting[k].fd < 0 || waiting[k].revents == 0) continue;
      accepted[owner[k]] = Connected(waiting[k].fd);
      waiting[k].fd = -1;
      --open;
    }
  }
  return accepted;
}

bool ExchangeHttp(const SocketAddress& address, const std::string& request, int timeoutMilliseconds,
                  std::string& body, std::string& error) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  Descriptor socket(StartConnect(address));
  if (socket.Get() < 0) {
    error = std::string("connect: ") + std::strerror(errno);
    return false;
  }
  pollfd waiting{socket.Get(), POLLOUT, 0};
  size_t sent = 0;
  bool connected = false;
  while (sent < request.size()) {
    const int ready = poll(&waiting, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      error = connected ? "timed out sending" : "timed out connecting";
      return false;
    }
    if (!connected && !Connected(socket.Get())) {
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
    const int ready = poll(&waiting, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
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
