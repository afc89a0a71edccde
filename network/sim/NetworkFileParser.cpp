// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sim/NetworkFileParser.h"

#include "base/AsciiCase.h"
#include "base/TextConversion.h"
#include "platform/UncPath.h"
#include "network/sim/EntryKeys.h"
#include "network/sim/LineTokens.h"

namespace platform::sim {
namespace {

bool IsContainerByDefault(uint32_t displayType) {
  switch (displayType) {
    case RESOURCEDISPLAYTYPE_GENERIC:
    case RESOURCEDISPLAYTYPE_DOMAIN:
    case RESOURCEDISPLAYTYPE_SERVER:
    case RESOURCEDISPLAYTYPE_GROUP:
    case RESOURCEDISPLAYTYPE_NETWORK:
    case RESOURCEDISPLAYTYPE_ROOT:
    case RESOURCEDISPLAYTYPE_DIRECTORY:
    case RESOURCEDISPLAYTYPE_TREE:
      return true;
    default:
      return false;
  }
}

std::string AfterLastBackslash(const std::string& text) {
  const size_t backslash = text.rfind('\\');
  return backslash == std::string::npos ? text : text.substr(backslash + 1);
}

}  // namespace

std::shared_ptr<NetworkModel> NetworkFileParser::Parse(std::string_view text, std::string& error) {
  model_ = std::make_shared<NetworkModel>();
  open_.clear();
  lineNumber_ = 0;
  rootLine_ = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNumber_;
    std::string reason;
    if (!ParseLine(line, reason)) {
      error = "line " + std::to_string(lineNumber_) + ": " + reason;
      model_.reset();
      return nullptr;
    }
    start = end + 1;
  }
  BuildIndexes();
  return std::move(model_);
}

bool NetworkFileParser::ParseLine(std::string_view line, std::string& error) {
  LineTokens tokens;
  if (!TokenizeLine(line, tokens, error)) return false;
  if (tokens.kind.empty()) return true;

  while (!open_.empty() && open_.back().indentation >= tokens.indentation) open_.pop_back();
  if (!open_.empty() && open_.back().node == kNoNode) {
    error = "the root line takes no entries below it (entries at the top stand at indentation 0)";
    return false;
  }

  if (tokens.kind == "root" && !tokens.name) {
    if (tokens.indentation != 0) {
      error = "the root line stands at indentation 0";
      return false;
    }
    if (rootLine_ != 0) {
      error = "a second root line (the first is line " + std::to_string(rootLine_) + ")";
      return false;
    }
    rootLine_ = lineNumber_;
    if (!ApplyRootKeys(tokens.keys, model_->root, error)) return false;
    open_.push_back({tokens.indentation, kNoNode});
    return true;
  }
  return AddEntry(tokens, error);
}

bool NetworkFileParser::AddEntry(const LineTokens& tokens, std::string& error) {
  Node node;
  if (!ResolveDisplayType(tokens, node.entry.displayType, error)) return false;
  if (!tokens.name) {
    error = "the entry has no NAME (write \"\" for an empty one)";
    return false;
  }
  node.entry.remoteName = *tokens.name;
  EntrySettings settings;
  if (!ApplyEntryKeys(tokens, node, settings, error)) return false;

  const size_t index = model_->nodes.size();
  const size_t parentIndex = open_.empty() ? kNoNode : open_.back().node;
  const Node* parent = parentIndex == kNoNode ? nullptr : &model_->nodes[parentIndex];
  const uint32_t displayType = node.entry.displayType;
  const bool isShare = displayType == RESOURCEDISPLAYTYPE_SHARE;

  NetEntry& entry = node.entry;
  entry.scope = RESOURCE_GLOBALNET;
  entry.type = settings.type.value_or(isShare ? RESOURCETYPE_DISK : RESOURCETYPE_ANY);
  if (settings.usage) {
    entry.usage = *settings.usage;
  } else {
    const bool container = settings.container.value_or(IsContainerByDefault(displayType));
    entry.usage =
        (container ? RESOURCEUSAGE_CONTAINER : 0u) | (isShare ? RESOURCEUSAGE_CONNECTABLE : 0u);
  }
  entry.provider =
      settings.provider ? *settings.provider : (parent ? parent->entry.provider : entry.remoteName);
  entry.backendKey = std::to_string(index);
  node.server =
      displayType == RESOURCEDISPLAYTYPE_SERVER ? index : (parent ? parent->server : kNoNode);
  if (isShare) {
    node.shareName = AfterLastBackslash(entry.remoteName);
    if (settings.directory) {
      const std::string& directory = *settings.directory;
      node.directory = directory.front() == '/' || baseDirectory_.empty()
                           ? directory
                           : baseDirectory_ + "/" + directory;
    }
  }

  const bool underServer = parent && parent->entry.displayType == RESOURCEDISPLAYTYPE_SERVER;
  model_->nodes.push_back(std::move(node));
  Node& parentNode = parentIndex == kNoNode ? model_->root : model_->nodes[parentIndex];
  parentNode.children.push_back(index);
  if (underServer && isShare) parentNode.shares.push_back(index);
  open_.push_back({tokens.indentation, index});
  return true;
}

void NetworkFileParser::BuildIndexes() {
  for (size_t index = 0; index < model_->nodes.size(); ++index) {
    Node& server = model_->nodes[index];
    if (server.entry.displayType != RESOURCEDISPLAYTYPE_SERVER) continue;
    // A server whose name names more than a server is in the tree, but no name reaches it.
    const std::string name(ServerOfName(server.entry.remoteName));
    if (!name.empty()) {
      model_->serverByFoldedName.emplace(AsciiLower(name), index);
      // A caller widens the name with the host's conversion, which replaces what this one keeps.
      model_->serverByFoldedWideName.emplace(
          AsciiLower(WideFromNarrow(name, Surrogates::Accept)), index);
      model_->serverByFoldedWideName.emplace(AsciiLower(WideFromNarrow(name)), index);
    }
    for (size_t shareIndex : server.shares) {
      const Node& share = model_->nodes[shareIndex];
      server.shareByFoldedName.emplace(AsciiLower(share.shareName), shareIndex);
      if (!share.listed) continue;
      server.namesNT.push_back(WideFromNarrow(share.shareName, Surrogates::Accept));
      server.names9x.push_back(share.shareName);
    }
  }
}

}  // namespace platform::sim
