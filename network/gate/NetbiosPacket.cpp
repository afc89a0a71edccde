// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/gate/NetbiosPacket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "base/AsciiCase.h"

namespace platform::gate {
namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kEncodedNameSize = 34;  // length byte, 32 letters, terminating zero

void PutShort(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

uint16_t GetShort(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

}  // namespace

// First-level encoding: every half byte of the padded name written as a letter from 'A'.
std::vector<uint8_t> BuildNameQuery(uint16_t transaction, const std::string& name) {
  std::vector<uint8_t> packet;
  PutShort(packet, transaction);
  PutShort(packet, 0x0110);  // standard query, recursion desired, broadcast
  PutShort(packet, 1);
  PutShort(packet, 0);
  PutShort(packet, 0);
  PutShort(packet, 0);
  uint8_t raw[16];
  std::memset(raw, ' ', sizeof raw);
  for (size_t index = 0; index < kNetbiosNameLength && index < name.size(); ++index) {
    raw[index] = static_cast<uint8_t>(AsciiUpper(name[index]));
  }
  raw[15] = kNetbiosServerType;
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

std::string ParseNameAnswer(const uint8_t* bytes, size_t size, uint16_t transaction) {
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

}  // namespace platform::gate
