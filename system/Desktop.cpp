// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/Desktop.h"

#include <cstdio>

#include "system/MessageBox.h"

namespace platform {

int UnattendedDesktop::MessageBox(const std::string& text, unsigned flags) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return DefaultButton(flags);
}

std::optional<PasswordAnswer> UnattendedDesktop::AskForPassword(const PasswordRequest&) { return std::nullopt; }

std::optional<BrowsedItem> UnattendedDesktop::BrowseForFolder(const FolderBrowserRequest&) { return std::nullopt; }

void UnattendedDesktop::ShowBusyCursor(bool) {}

}  // namespace platform
