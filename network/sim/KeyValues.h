// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "network/sim/LineTokens.h"
#include "network/sim/NetworkModel.h"

// A key's value read as the type its meaning asks for. Every reader names the key in its
// error, so that the parser's message says which key on the line is wrong.
namespace platform::sim {

constexpr uint32_t kAny = std::numeric_limits<uint32_t>::max();

bool ReadText(const KeyValue& key, std::string& text, std::string& error);
bool ReadFields(const KeyValue& key, std::vector<std::string>& fields, std::string& error);
// Decimal, from 0 to maximum.
bool ReadNumber(const KeyValue& key, std::string_view text, uint32_t maximum, uint32_t& value,
                std::string& error);
bool ReadNumber(const KeyValue& key, uint32_t maximum, uint32_t& value, std::string& error);
// A number other than 0, which would be success.
bool ReadErrorCode(const KeyValue& key, std::string_view text, uint32_t& value, std::string& error);
bool ReadYesNo(const KeyValue& key, bool& value, std::string& error);
// CODE, or CODE:GLE with the thread's last error given apart from the result, from the fields
// that begin at first.
bool ReadFailure(const KeyValue& key, const std::vector<std::string>& fields, size_t first,
                 InjectedFailure& failure, std::string& error);

}  // namespace platform::sim
