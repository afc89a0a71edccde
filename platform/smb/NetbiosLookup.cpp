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

namespace platform::smb {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kNameServicePort = 137;
constexpr size_t kNameLength = 15;
constexpr uint8_t kServerType = 0x20;
constexpr size_t kHeaderSize = 12;
constexpr size_t kEncodedNameSize = 34;  // length byte, 32 letters, terminating zero

void PutShort(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

uint16_t GetShort(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

// RFC 1002 first-level encoding: the name upper-cased, padded with blanks to 15 bytes, the type
// as the 16th, every half byte written as a letter from 'A'.
std::vector<uint8_t> BuildQuery(uint16_t transaction, const std::string& name) {
  std::vector<uint8_t> packet;
  PutShort(packet, transaction);
  PutShort(packet, 0x0110);  // standard query, recursion desired, broadcast
  PutShort(packet, 1);
  PutShort(packet, 0);
  PutShort(packet, 0);
  PutShort(packet, 0);
  uint8_t raw[16];
  std::memset(raw, ' ', sizeof raw);
  for (size_t index = 0; index < kNameLength && index < name.size(); ++index) {
    const char character = name[index];
    raw[index] = static_cast<uint8_t>(character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character);
  }
  raw[15] = kServerType;
  packet.push_back(32);
  for (uint8_t byte : raw) {
    packet.push_back(static_cast<uint8_t>('A' + (byte >> 4)));
    packet.push_back(static_cast<uint8_t>('A' + (byte & 0x0F)));
  }
  packet.push_back(0);
  PutShort(packet, 0x0020);  // NB
  PutShort(packet, 0x0001);  // IN
  return packet;
}

// The first address of a positive answer to our transaction, or empty.
std::string ParseAnswer(const uint8_t* bytes, size_t size, uint16_t transaction) {
  if (size < kHeaderSize || GetShort(bytes) != transaction) return {};
  const uint16_t flags = GetShort(bytes + 2);
  const bool response = (flags & 0x8000) != 0;
  const int resultCode = flags & 0x000F;
  if (!response || resultCode != 0 || GetShort(bytes + 6) == 0) return {};
  size_t offset = kHeaderSize;
  // The answer's name: either spelled out or a pointer to the question's.
  if (offset < size && (bytes[offset] & 0xC0) == 0xC0) offset += 2;
  else offset += kEncodedNameSize;
  offset += 2 + 2 + 4;  // type, class, time to live
  if (offset + 2 > size) return {};
  const uint16_t length = GetShort(bytes + offset);
  offset += 2;
  if (length < 6 || offset + 6 > size) return {};
  in_addr address{};
  std::memcpy(&address, bytes + offset + 2, 4);  // after the entry's flags
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return {};
  return text;
}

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
  if (name.empty() || name.size() > kNameLength) return {};
  const std::vector<sockaddr_in> targets = BroadcastAddresses();
  if (targets.empty()) return {};
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return {};
  const int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  std::random_device random;
  const auto transaction = static_cast<uint16_t>(random());
  const std::vector<uint8_t> query = BuildQuery(transaction, name);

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
    if (size > 0) found = ParseAnswer(answer, static_cast<size_t>(size), transaction);
  }
  ::close(socket);
  return found;
}

}  // namespace platform::smb
