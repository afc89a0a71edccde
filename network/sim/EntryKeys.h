// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "network/sim/LineTokens.h"
#include "network/sim/NetworkModel.h"

// The meaning of a line's keys. Each key belongs to the entries it can act on (every entry, the
// root line, shares, servers); a key on a line it cannot act on is an error rather than ignored,
// so that a mistyped fault never silently tests nothing.
namespace platform::sim {

// What a line asks for that depends on its place in the tree; the parser settles the defaults.
struct EntrySettings {
  std::optional<std::string> provider;
  std::optional<bool> container;
  std::optional<uint32_t> usage;
  std::optional<uint32_t> type;
  std::optional<std::string> directory;  // as written
};

// The display type that the line's kind (and, for "entry", its display key) gives.
bool ResolveDisplayType(const LineTokens& tokens, uint32_t& displayType, std::string& error);

// Applies the keys of an entry line to node, whose display type is already set, and settings.
bool ApplyEntryKeys(const LineTokens& tokens, Node& node, EntrySettings& settings,
                    std::string& error);

// Applies the keys of the root line, which holds only faults of enumerating the root.
bool ApplyRootKeys(const std::vector<KeyValue>& keys, Node& root, std::string& error);

// The longest wait that delay-ms may ask for.
constexpr uint32_t kMaximumDelayMilliseconds = 10000;

}  // namespace platform::sim
