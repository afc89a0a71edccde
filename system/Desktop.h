// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>

#include "system/PasswordPrompt.h"
#include "system/Shell.h"

// What the program asks of the person at the desktop: a message box, the password prompt, the
// folder browser, and whether the busy cursor shows. Made once at start-up by the user interface
// (over Qt) and handed to the platform's services with the network backend, so that the stand-ins
// of the old platform (message boxes, the shell's browser, the wait-cursor count) reach the
// dialogs without knowing the window toolkit; tests hand in one that records and answers. It only
// asks and shows: the default icon of a box, the count of the busy cursor and the shell's item
// lists are the stand-ins' rules, not the desktop's. Called on the user interface's thread.
namespace platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Shows the box modally and returns the button chosen (IDOK, IDYES, IDNO). The flags already
  // name the icon.
  virtual int MessageBox(const std::string& text, unsigned flags) = 0;
  // What the user gave; nothing when they cancelled.
  [[nodiscard]] virtual std::optional<PasswordAnswer> AskForPassword(const PasswordRequest& request) = 0;
  // The item the user chose; nothing when they cancelled.
  [[nodiscard]] virtual std::optional<BrowsedItem> BrowseForFolder(const FolderBrowserRequest& request) = 0;
  // True when the busy cursor is to show, false when it is to go.
  virtual void ShowBusyCursor(bool busy) = 0;
};

// The desktop of a run that nobody sits at (no display, a tool, a test of the core): a box's
// text goes to standard error and its default button answers; the prompt and the browser are
// cancelled, as a user who answers nothing would; the busy cursor shows nowhere.
class UnattendedDesktop : public Desktop {
 public:
  int MessageBox(const std::string& text, unsigned flags) override;
  [[nodiscard]] std::optional<PasswordAnswer> AskForPassword(const PasswordRequest& request) override;
  [[nodiscard]] std::optional<BrowsedItem> BrowseForFolder(const FolderBrowserRequest& request) override;
  void ShowBusyCursor(bool busy) override;
};

}  // namespace platform
