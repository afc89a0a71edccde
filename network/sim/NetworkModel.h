// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/NetworkBackend.h"

// The simulated network as the parser leaves it: entries in file order, each with its faults.
// Nothing in it changes after parsing, which is what lets every thread read it without a lock.
namespace platform::sim {

// The outcome that a fault injects: a result code and the thread's last error it leaves.
struct InjectedFailure {
  uint32_t result = 0;
  uint32_t lastError = 0;
};

// Faults of enumerating one entry's children (or the root's).
struct EnumerationFaults {
  std::optional<InjectedFailure> open;
  std::optional<uint32_t> readFailAfter;
  InjectedFailure readFailure;
  uint32_t batchSize = 0;  // 0: no limit of its own
  std::optional<uint32_t> emptyBatchAfter;
  std::optional<ExtendedError> extended;
};

struct ServerFaults {
  std::optional<uint32_t> ntResult;
  uint32_t ntBatchSize = 0;  // 0: every name in one call
  std::optional<uint32_t> ntFailAfter;
  uint32_t ntFailResult = 0;
  std::optional<uint32_t> result9x;
  bool moreData9x = false;
  std::optional<uint16_t> available9x;
  bool unreachable = false;
  uint32_t delayMilliseconds = 0;
};

constexpr size_t kNoNode = static_cast<size_t>(-1);

struct Node {
  NetEntry entry;  // backendKey holds the node's index
  EnumerationFaults faults;
  std::vector<size_t> children;
  // The nearest server at or above this entry, whose reachability and delay govern every call
  // made for the entry.
  size_t server = kNoNode;

  // Shares: the name after the last backslash of the remote name, and the mapped directory.
  std::string shareName;
  std::optional<std::string> directory;
  bool hidden = false;
  bool listed = true;

  // Servers: faults of the share services and the shares among the children.
  ServerFaults serverFaults;
  std::vector<size_t> shares;
  std::vector<std::u16string> namesNT;   // the listed shares, in file order
  std::vector<std::string> names9x;
  std::unordered_map<std::string, size_t> shareByFoldedName;  // first in file order
};

struct NetworkModel {
  Node root;  // its children are the entries at the top; only its faults and children count
  std::vector<Node> nodes;
  // Servers by their folded name without the leading two backslashes, first in file order.
  std::unordered_map<std::string, size_t> serverByFoldedName;
  std::unordered_map<std::u16string, size_t> serverByFoldedWideName;
};

}  // namespace platform::sim
