// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "system/Desktop.h"

// The desktop over Qt: Qt message boxes titled with the program's name, the password dialog,
// the network folder browser dialog, and Qt's application override cursor as the busy cursor.
// Each dialog is owned by the window that is modal at the time (the main dialog), so that it is
// centred on it, kept above it and known to the window manager as its dialog. Needs the
// QApplication to exist.
class QtDesktop : public platform::Desktop {
 public:
  int MessageBox(const std::string& text, unsigned flags) override;
  [[nodiscard]] std::optional<platform::PasswordAnswer> AskForPassword(
      const platform::PasswordRequest& request) override;
  [[nodiscard]] std::optional<platform::BrowsedItem> BrowseForFolder(
      const platform::FolderBrowserRequest& request) override;
  void ShowBusyCursor(bool busy) override;
};
