// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "base/Format.h"
#include "system/Shell.h"

// Lets the user pick a server folder in the shell's browse dialog and turns the choice into a
// path. The browse starts at the network folder, resolves the chosen item to a path and keeps the
// item's display name as the fallback. A cancelled or failed browse yields an empty string, and
// that too is handed to the dialog as its location.
std::string CLocatorApp::BrowseIntoDialog(StartupDialog& dialog) {
  std::string result = BrowseForServer();
  dialog.SetLocation(result);
  return result;
}

// Every browse takes a fresh allocator and gives back all it was handed, so nothing outlives
// the call. This shell needs no per-thread set-up before a browse.
std::string CLocatorApp::BrowseForServer() {
  std::string result;
  char path[platform::kMaxPath] = {};

  platform::ShellAllocator* allocator = nullptr;
  if (platform::GetShellAllocator(&allocator) != platform::S_OK || allocator == nullptr)
    return result;

  auto* displayName = static_cast<char*>(allocator->Alloc(platform::kMaxPath));
  if (displayName == nullptr) {
    allocator->Release();
    return result;
  }
  displayName[0] = '\0';

  platform::Shell shell(system_.Provider(), system_.Desktop());
  platform::ItemIdList* root = nullptr;
  if (shell.GetSpecialFolderLocation(0, platform::CSIDL_NETWORK, &root) != platform::S_OK) {
    if (root != nullptr) allocator->Free(root);
    AppendErrorLog(m_bLogging, "\nSHGetSpecialFolderLocation returned ERROR\n");
    allocator->Free(displayName);
    allocator->Release();
    return result;
  }

  platform::BrowseInfo info;
  info.owner = 0;
  info.root = root;
  info.displayName = displayName;
  info.title = "Select the Quenlith server:";
  info.flags = platform::BIF_EDITBOX;
  platform::ItemIdList* chosen = shell.BrowseForFolder(info);

  if (chosen != nullptr) {
    result = platform::Format("\\\\%s", displayName);
    if (shell.GetPathFromIDList(chosen, path)) {
      result = path;
      AppendErrorLog(m_bLogging, "SHGetPathFromIDList returns: ");
      AppendErrorLog(m_bLogging, EscapeControlBytes(result));
    }
  }

  AppendErrorLog(m_bLogging, "Browsing returns: ");
  AppendErrorLog(m_bLogging, EscapeControlBytes(result));
  AppendErrorLog(m_bLogging, "\n");

  if (chosen != nullptr) allocator->Free(chosen);
  allocator->Free(root);
  allocator->Free(displayName);
  allocator->Release();
  return result;
}
