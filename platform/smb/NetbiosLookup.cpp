// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/smb/NetbiosLookup.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/smb/NetbiosPacket.h"

namespace platform::smb {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kNameServicePort = 137;

std::vector<sockaddr_in> BroadcastAddresses() {
  std::vector<sockaddr_in> targets;
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return targets;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    if ((entry->ifa_flags & IFF_BROADCAST) == 0 || entry->ifa_broadaddr == nullptr) continue;
    sockaddr_in target{};
    std::memcpy(&target, entry->ifa_broadaddr, sizeof target);
    target.sin_port = htons(kNameServicePort);
    targets.push_back(target);
  }
  ::freeifaddrs(interfaces);
  return targets;
}

}  // namespace

std::string QueryNetbiosName(const std::string& name, std::chrono::milliseconds bound) {
  if (name.empty() || name.size() > kNetbiosNameLength) return {};
  const std::vector<sockaddr_in> targets = BroadcastAddresses();
  if (targets.empty()) return {};
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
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
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min(deadline, nextSend) - Clock::now());
    pollfd reading{socket, POLLIN, 0};
    if (::poll(&reading, 1, static_cast<int>(std::max<long>(wait.count(), 1))) != 1) continue;
    uint8_t answer[576];
    const ssize_t size = ::recv(socket, answer, sizeof answer, 0);
    if (size > 0) found = ParseNameAnswer(answer, static_cast<size_t>(size), transaction);
  }
  ::close(socket);
  return found;
}

}  // namespace platform::smb
