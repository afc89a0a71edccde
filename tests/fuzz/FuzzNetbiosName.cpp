// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/gate/NetbiosPacket.h"

// Whatever arrives on port 137 goes through the answer reader; the first bytes also serve as a
// name for the query builder, whose question must spell that name back exactly (upper-cased,
// padded, cut to 15 bytes) in a packet of fixed size.
using namespace platform::gate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto transaction = static_cast<uint16_t>(data[0] << 8 | data[1]);
  const std::string answer = ParseNameAnswer(data, size, transaction);
  if (answer.size() > 15) __builtin_trap();

  const std::string name(reinterpret_cast<const char*>(data) + 2, size - 2 < 20 ? size - 2 : 20);
  const std::vector<uint8_t> query = BuildNameQuery(transaction, name);
  if (query.size() != 50 || query[12] != 32 || query[45] != 0) __builtin_trap();
  for (size_t index = 0; index < 16; ++index) {
    const uint8_t high = query[13 + 2 * index], low = query[14 + 2 * index];
    if (high < 'A' || high > 'P' || low < 'A' || low > 'P') __builtin_trap();
    const auto byte = static_cast<uint8_t>((high - 'A') << 4 | (low - 'A'));
    uint8_t expected = ' ';
    if (index == 15) expected = kNetbiosServerType;
    else if (index < name.size()) {
      const char character = name[index];
      expected = static_cast<uint8_t>(character >= 'a' && character <= 'z' ? character - 32 : character);
    }
    if (byte != expected) __builtin_trap();
  }
  // Our own question is no answer: the response bit is clear.
  if (!ParseNameAnswer(query.data(), query.size(), transaction).empty()) __builtin_trap();
  return 0;
}
