// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/net/BoundedConnect.h"

#include <poll.h>

#include <cerrno>

namespace platform::net {

host::Descriptor StartConnect(const SocketAddress& address) {
  host::Descriptor socket(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.Get() < 0) return socket;
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0 ||
      errno == EINPROGRESS)
    return socket;
  const int error = errno;
  socket.Close();
  errno = error;
  return socket;
}

int ConnectError(int socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

std::vector<ConnectAttempt> ConnectTcp(const std::vector<SocketAddress>& addresses,
                                       std::chrono::milliseconds bound, ConnectWait wait) {
  const Deadline deadline = Deadline::After(bound);
  std::vector<ConnectAttempt> attempts(addresses.size());
  std::vector<host::Descriptor> sockets;
  std::vector<pollfd> waiting;
  std::vector<size_t> owner;
  for (size_t index = 0; index < addresses.size(); ++index) {
    host::Descriptor socket = StartConnect(addresses[index]);
    if (socket.Get() < 0) {
      attempts[index] = {ConnectState::Failed, errno};
      continue;
    }
    waiting.push_back(pollfd{socket.Get(), POLLOUT, 0});
    owner.push_back(index);
    sockets.push_back(std::move(socket));
  }
  const auto accepted = [&] {
    for (const ConnectAttempt& attempt : attempts)
      if (attempt.state == ConnectState::Accepted) return true;
    return false;
  };
  size_t open = waiting.size();
  // Each round settles at least one socket or ends at the deadline.
  while (open > 0 && !(wait == ConnectWait::UntilFirst && accepted())) {
    if (!PollUntil(waiting, deadline)) break;
    for (size_t k = 0; k < waiting.size(); ++k) {
      if (waiting[k].fd < 0 || waiting[k].revents == 0) continue;
      const int error = ConnectError(waiting[k].fd);
      attempts[owner[k]] = {error == 0 ? ConnectState::Accepted : ConnectState::Failed, error};
      waiting[k].fd = -1;
      --open;
    }
  }
  return attempts;
}

std::vector<bool> WhichAccepted(const std::vector<ConnectAttempt>& attempts) {
  std::vector<bool> accepted;
  for (const ConnectAttempt& attempt : attempts) accepted.push_back(attempt.state == ConnectState::Accepted);
  return accepted;
}

}  // namespace platform::net
