// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sim/SimulatedNetwork.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "base/AsciiCase.h"
#include "platform/Errors.h"
#include "host/HostFileFind.h"
#include "platform/UncPath.h"
#include "network/sim/NetworkFileParser.h"
#include "network/sim/SimulatedCursor.h"
#include "network/sim/SharedDirectory.h"

namespace platform::sim {
namespace {

CallStatus Status(uint32_t result) { return {result, result, std::nullopt}; }

}  // namespace

const Node* SimulatedNetwork::NodeByKey(const std::string& backendKey) const {
  size_t index = 0;
  const char* end = backendKey.data() + backendKey.size();
  const auto [stop, code] = std::from_chars(backendKey.data(), end, index);
  if (backendKey.empty() || code != std::errc() || stop != end || index >= model_->nodes.size())
    return nullptr;
  return &model_->nodes[index];
}

const Node* SimulatedNetwork::ServerByName(std::string_view name) const {
  const std::string_view server = ServerOfName(name);
  if (server.empty()) return nullptr;
  const auto found = model_->serverByFoldedName.find(AsciiLower(server));
  return found == model_->serverByFoldedName.end() ? nullptr : &model_->nodes[found->second];
}

const Node* SimulatedNetwork::ServerByWideName(const std::u16string& name) const {
  const std::u16string_view server = ServerOfName(std::u16string_view(name));
  if (server.empty()) return nullptr;
  const auto found = model_->serverByFoldedWideName.find(AsciiLower(server));
  return found == model_->serverByFoldedWideName.end() ? nullptr : &model_->nodes[found->second];
}

bool SimulatedNetwork::Reach(const Node& server) const {
  const ServerFaults& faults = server.serverFaults;
  if (faults.delayMilliseconds > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(faults.delayMilliseconds));
  return !faults.unreachable;
}

CallStatus SimulatedNetwork::OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) {
  cursor.reset();
  const Node* node = parent == nullptr ? &model_->root : NodeByKey(parent->backendKey);
  if (node == nullptr) return Status(ERROR_INVALID_PARAMETER);
  if (node->server != kNoNode && !Reach(model_->nodes[node->server]))
    return Status(ERROR_BAD_NETPATH);
  if (node->faults.open) return FailureStatus(*node->faults.open, node->faults);
  cursor = std::make_unique<SimulatedCursor>(model_, *node);
  return Status(ERROR_SUCCESS);
}

CallStatus SimulatedNetwork::ShareEnumNT(const std::u16string& serverName, uint32_t resumeHandle,
                                         ShareBatchNT& batch) {
  batch = ShareBatchNT{};
  const Node* server = ServerByWideName(serverName);
  if (server == nullptr || !Reach(*server)) return Status(ERROR_BAD_NETPATH);
  const ServerFaults& faults = server->serverFaults;
  const std::vector<std::u16string>& names = server->namesNT;
  batch.totalEntries = static_cast<uint32_t>(names.size());
  if (faults.ntResult) {
    // A server answering "more data" without data keeps the caller's place.
    if (*faults.ntResult == ERROR_MORE_DATA) batch.nextResumeHandle = resumeHandle;
    return Status(*faults.ntResult);
  }
  const size_t start = std::min<size_t>(resumeHandle, names.size());
  const size_t end = faults.ntBatchSize == 0
                         ? names.size()
                         : std::min<size_t>(start + faults.ntBatchSize, names.size());
  if (faults.ntFailAfter && (start >= *faults.ntFailAfter || end > *faults.ntFailAfter)) {
    if (faults.ntFailResult == ERROR_MORE_DATA) batch.nextResumeHandle = resumeHandle;
    return Status(faults.ntFailResult);
  }
  batch.names.assign(names.begin() + static_cast<std::ptrdiff_t>(start),
                     names.begin() + static_cast<std::ptrdiff_t>(end));
  if (end == names.size()) return Status(ERROR_SUCCESS);
  batch.nextResumeHandle = static_cast<uint32_t>(end);
  return Status(ERROR_MORE_DATA);
}

CallStatus SimulatedNetwork::ShareEnum9x(const std::string& serverName, ShareBatch9x& batch) {
  batch = ShareBatch9x{};
  const Node* server = ServerByName(serverName);
  if (server == nullptr || !Reach(*server)) return Status(ERROR_BAD_NETPATH);
  const ServerFaults& faults = server->serverFaults;
  if (faults.result9x) return Status(*faults.result9x);
  batch.names = server->names9x;
  batch.available = faults.available9x.value_or(
      static_cast<uint16_t>(std::min<size_t>(batch.names.size(), UINT16_MAX)));
  return Status(faults.moreData9x ? ERROR_MORE_DATA : ERROR_SUCCESS);
}

uint32_t SimulatedNetwork::FindFirst(const std::string& uncPattern) {
  // Malformed paths fail before any server is asked, as on a real network. The server and share
  // names are only ever compared with the model's names; what reaches the host is the share's
  // own directory and the components below it.
  UncPath path;
  if (const uint32_t malformed = ParseLookupPath(uncPattern, path)) return malformed;
  const Node* server = ServerByName(path.server);
  if (server == nullptr || !Reach(*server)) return ERROR_BAD_NETPATH;
  const auto share = server->shareByFoldedName.find(AsciiLower(path.share));
  if (share == server->shareByFoldedName.end()) return ERROR_BAD_NET_NAME;
  const Node& shareNode = model_->nodes[share->second];
  // Nothing exists under a share without a directory.
  if (!shareNode.directory) return path.below.size() == 1 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  const std::optional<std::string> hostPath = HostPathBelowShare(path, *shareNode.directory);
  if (!hostPath) return ERROR_PATH_NOT_FOUND;
  return FindFirstHostFile(*hostPath);
}

}  // namespace platform::sim
