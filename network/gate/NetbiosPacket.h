// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The two packets of a NetBIOS name query (RFC 1002): the broadcast question for a server's
// name and the reading of an answer. Pure byte work, kept apart from the sockets so that both
// can be tested and fuzzed; it neither sends nor waits.
namespace platform::gate {

constexpr size_t kNetbiosNameLength = 15;
constexpr uint8_t kNetbiosServerType = 0x20;

// The question for `name` (at most 15 bytes are used, a to z upper-cased, padded with blanks,
// type 0x20 as the 16th byte).
std::vector<uint8_t> BuildNameQuery(uint16_t transaction, const std::string& name);

// The first IPv4 address of a positive answer to our transaction in dotted form, or empty.
std::string ParseNameAnswer(const uint8_t* bytes, size_t size, uint16_t transaction);

}  // namespace platform::gate
