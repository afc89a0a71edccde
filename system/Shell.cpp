// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/Shell.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "platform/Errors.h"
#include "system/Desktop.h"

namespace platform {

// The block's layout: this header, the display name and its zero, the path and its zero. One
// plain block, so that the allocator's Free releases it like any other buffer.
struct ItemIdList {
  ItemKind kind;
  uint32_t displayNameLength;
  uint32_t pathLength;
};

namespace {

const char* DisplayNameOf(const ItemIdList* list) {
  return reinterpret_cast<const char*>(list + 1);
}

const char* PathOf(const ItemIdList* list) {
  return DisplayNameOf(list) + list->displayNameLength + 1;
}

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

void* ShellAllocator::Alloc(std::size_t size) { return std::malloc(size); }

void ShellAllocator::Free(void* block) { std::free(block); }

void ShellAllocator::Release() {
  if (--references_ == 0) delete this;
}

int GetShellAllocator(ShellAllocator** allocator) {
  *allocator = new (std::nothrow) ShellAllocator();
  return *allocator != nullptr ? S_OK : E_FAIL;
}

void CopyWithinBuffer(const std::string& text, char* buffer, std::size_t size) {
  if (size == 0) return;
  std::size_t length = text.size() < size ? text.size() : size - 1;
  // Names are UTF-8 here: cutting inside a character would leave a byte that is no text.
  if (length < text.size())
    while (length > 0 && IsContinuationByte(text[length])) --length;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

ItemIdList* MakeItemIdList(ItemKind kind, const std::string& displayName,
                           const std::string& path) {
  const std::size_t size = sizeof(ItemIdList) + displayName.size() + 1 + path.size() + 1;
  auto* list = static_cast<ItemIdList*>(std::malloc(size));
  if (list == nullptr) return nullptr;
  list->kind = kind;
  list->displayNameLength = static_cast<uint32_t>(displayName.size());
  list->pathLength = static_cast<uint32_t>(path.size());
  char* text = reinterpret_cast<char*>(list + 1);
  std::memcpy(text, displayName.c_str(), displayName.size() + 1);
  std::memcpy(text + displayName.size() + 1, path.c_str(), path.size() + 1);
  return list;
}

int Shell::GetSpecialFolderLocation(uint64_t /*owner*/, int folder, ItemIdList** list) {
  *list = nullptr;
  if (folder != CSIDL_NETWORK) return E_FAIL;
  // The neighbourhood is reachable when its root can be enumerated; the browser reads it anew.
  EnumHandle handle = nullptr;
  if (provider_.OpenEnum(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, nullptr, &handle) !=
      ERROR_SUCCESS)
    return E_FAIL;
  provider_.CloseEnum(handle);
  *list = MakeItemIdList(ItemKind::Network, "Network", "");
  return *list != nullptr ? S_OK : E_FAIL;
}

ItemIdList* Shell::BrowseForFolder(BrowseInfo& info) {
  if (info.root == nullptr) return nullptr;
  const FolderBrowserRequest request{info.title != nullptr ? info.title : "", info.flags,
                                     provider_};
  const std::optional<BrowsedItem> chosen = desktop_.BrowseForFolder(request);
  if (!chosen) return nullptr;
  if (info.displayName != nullptr)
    CopyWithinBuffer(chosen->displayName, info.displayName, kMaxPath);
  return MakeItemIdList(chosen->kind, chosen->displayName, chosen->path);
}

bool Shell::GetPathFromIDList(const ItemIdList* list, char* path) {
  path[0] = '\0';
  if (list == nullptr || list->pathLength == 0 || list->pathLength >= kMaxPath) return false;
  std::memcpy(path, PathOf(list), list->pathLength + 1);
  return true;
}

}  // namespace platform
