// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/smb/NetbiosLookup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/host/Descriptor.h"
#include "platform/net/BoundedConnect.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/smb/NetbiosPacket.h"

namespace platform::smb {
namespace {

using net::Clock;

constexpr uint16_t kNameServicePort = 137;

}  // namespace

std::string QueryNetbiosName(const std::string& name, std::chrono::milliseconds bound,
                             std::string* sentOn) {
  if (name.empty() || name.size() > kNetbiosNameLength) return {};
  std::vector<sockaddr_in> targets;
  std::string where;
  for (const net::BroadcastInterface& link : net::BroadcastInterfaces()) {
    sockaddr_in target = link.broadcast;
    target.sin_port = htons(kNameServicePort);
    targets.push_back(target);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &link.broadcast.sin_addr, text, sizeof text);
    where += (where.empty() ? "" : ", ") + link.name + " (" + text + ")";
  }
  if (sentOn) *sentOn = targets.empty() ? "no interface that can broadcast" : where;
  if (targets.empty()) return {};
  const host::Descriptor owned(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const int socket = owned.Get();
  if (socket < 0) return {};
  const int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  std::random_device random;
  const auto transaction = static_cast<uint16_t>(random());
  const std::vector<uint8_t> query = BuildNameQuery(transaction, name);

  const auto deadline = Clock::now() + bound;
  // Broadcasts get lost: the query is sent again every 250 ms until the bound.
  auto nextSend = Clock::now();
  std::string found;
  while (found.empty()) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    if (now >= nextSend) {
      for (const sockaddr_in& target : targets)
        ::sendto(socket, query.data(), query.size(), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target);
      nextSend = now + std::chrono::milliseconds(250);
    }
    pollfd reading{socket, POLLIN, 0};
    if (::poll(&reading, 1, std::max(net::MillisecondsLeft(std::min(deadline, nextSend)), 1)) != 1) continue;
    uint8_t answer[576];
    const ssize_t size = ::recv(socket, answer, sizeof answer, 0);
    if (size > 0) found = ParseNameAnswer(answer, static_cast<size_t>(size), transaction);
  }
  return found;
}

}  // namespace platform::smb
