// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/NetworkProvider.h"

// The shell's folder browser as browsing for the server needs it: an allocator for the buffers
// and item identifier lists that the shell hands out, the network neighbourhood as the browser's
// root, the browser itself, and the file-system path of a chosen item. The browser's window is
// the desktop's (system/Desktop.h). Not a general shell: the network neighbourhood is the only
// special folder.
namespace platform {

class Desktop;

constexpr std::size_t kMaxPath = 260;
constexpr int CSIDL_NETWORK = 0x0012;
constexpr unsigned BIF_EDITBOX = 0x0010;

constexpr int S_OK = 0;
constexpr int E_FAIL = -2147467259;  // 0x80004005

enum class ItemKind : uint8_t { Network, Provider, Domain, Server, Share, Other };

// One item of the network tree, as a single block from the shell's allocator: free it with the
// allocator's Free. Callers only hand it back to the shell.
struct ItemIdList;

// The shell's allocator. Counted: Release drops the reference that GetShellAllocator gave.
class ShellAllocator {
 public:
  // Null when no memory is left.
  void* Alloc(std::size_t size);
  // Frees a block from Alloc or an item identifier list from the shell; null is ignored.
  void Free(void* block);
  void Release();

 private:
  friend int GetShellAllocator(ShellAllocator** allocator);
  ShellAllocator() = default;
  ~ShellAllocator() = default;
  int references_ = 1;
};

int GetShellAllocator(ShellAllocator** allocator);

struct BrowseInfo {
  uint64_t owner = 0;  // no window handle: the browser has no owner
  const ItemIdList* root = nullptr;
  char* displayName = nullptr;  // kMaxPath bytes
  const char* title = nullptr;
  unsigned flags = 0;
};

// What the user chose in the browser. path is empty for an item without a file-system path.
struct BrowsedItem {
  ItemKind kind = ItemKind::Other;
  std::string displayName;
  std::string path;
};

// What the browser's window is given: the title, the flags, and the network whose root it shows.
struct FolderBrowserRequest {
  std::string title;
  unsigned flags = 0;
  NetworkProvider& provider;
};

// The shell over one network, browsing on one desktop. Runs on the user interface's thread.
class Shell {
 public:
  Shell(NetworkProvider& provider, Desktop& desktop) : provider_(provider), desktop_(desktop) {}

  // S_OK and the root's list; E_FAIL and no list when the network's root cannot be opened.
  int GetSpecialFolderLocation(uint64_t owner, int folder, ItemIdList** list);

  // Runs the desktop's browser modally. The chosen item's list, its display name in
  // info.displayName (cut to fit, never past the buffer's end); null when the user cancelled.
  ItemIdList* BrowseForFolder(BrowseInfo& info);

  // Writes the item's file-system path into path (kMaxPath bytes). False, with path empty, when
  // the item has none or when its path does not fit: a shortened path would name another place.
  bool GetPathFromIDList(const ItemIdList* list, char* path);

 private:
  NetworkProvider& provider_;
  Desktop& desktop_;
};

// Copies text into a buffer of size bytes, cut at a character boundary so that at most
// size - 1 bytes and the terminating zero are written.
void CopyWithinBuffer(const std::string& text, char* buffer, std::size_t size);

// Makes an item identifier list from the shell's allocator; null when no memory is left.
ItemIdList* MakeItemIdList(ItemKind kind, const std::string& displayName, const std::string& path);

}  // namespace platform
