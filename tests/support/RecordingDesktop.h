// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "system/Desktop.h"

// Keeps everything the program asked of the desktop, in order, and answers for the user. Boxes
// are answered here: a Yes/No box by the next queued answer, else, like every other box, by its
// default button. The prompt and the browser are answered by the test's answerer when it set
// one, else by the desktop it forwards to (the real dialogs over Qt), else cancelled. Tests see
// from it what the user would have been shown, and whether the busy cursor showed.
class RecordingDesktop : public platform::Desktop {
 public:
  struct Box {
    std::string text;
    unsigned flags = 0;
  };
  // What the browser was asked with; the provider is the caller's and not kept.
  struct Browse {
    std::string title;
    unsigned flags = 0;
  };
  using PromptAnswerer = std::function<std::optional<platform::PasswordAnswer>(const platform::PasswordRequest&)>;
  using BrowseAnswerer = std::function<std::optional<platform::BrowsedItem>(const platform::FolderBrowserRequest&)>;

  explicit RecordingDesktop(platform::Desktop* forwardTo = nullptr) : forwardTo_(forwardTo) {}

  int MessageBox(const std::string& text, unsigned flags) override;
  [[nodiscard]] std::optional<platform::PasswordAnswer> AskForPassword(
      const platform::PasswordRequest& request) override;
  [[nodiscard]] std::optional<platform::BrowsedItem> BrowseForFolder(
      const platform::FolderBrowserRequest& request) override;
  void ShowBusyCursor(bool busy) override;

  // The answer to the next Yes/No box, in the order given.
  void AnswerNextBox(int button);
  void AnswerPrompts(PromptAnswerer answerer);
  void AnswerBrowses(BrowseAnswerer answerer);
  // Runs as each box is shown, before it is answered.
  std::function<void(const Box&)> onBox;

  std::vector<Box> Boxes() const;
  std::vector<platform::PasswordRequest> Prompts() const;
  std::vector<Browse> Browses() const;
  // Every change of the busy cursor, true for shown; Busy() is the last.
  std::vector<bool> CursorChanges() const;
  bool Busy() const;
  // Drops what was recorded so far; the queued answers and answerers stay.
  void Forget();

 private:
  platform::Desktop* forwardTo_;
  mutable std::mutex mutex_;
  std::vector<int> boxAnswers_;
  PromptAnswerer promptAnswerer_;
  BrowseAnswerer browseAnswerer_;
  std::vector<Box> boxes_;
  std::vector<platform::PasswordRequest> prompts_;
  std::vector<Browse> browses_;
  std::vector<bool> cursorChanges_;
};
