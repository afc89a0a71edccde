// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingDesktop.h"

#include "system/MessageBox.h"

int RecordingDesktop::MessageBox(const std::string& text, unsigned flags) {
  Box box{text, flags};
  {
    std::lock_guard lock(mutex_);
    boxes_.push_back(box);
  }
  // Unlocked: the observer may look at what was recorded, or act on the dialog.
  if (onBox) onBox(box);
  std::lock_guard lock(mutex_);
  if ((flags & platform::MB_TYPEMASK) != platform::MB_YESNO || boxAnswers_.empty())
    return platform::DefaultButton(flags);
  const int answer = boxAnswers_.front();
  boxAnswers_.erase(boxAnswers_.begin());
  return answer;
}

std::optional<platform::PasswordAnswer> RecordingDesktop::AskForPassword(const platform::PasswordRequest& request) {
  PromptAnswerer answerer;
  {
    std::lock_guard lock(mutex_);
    prompts_.push_back(request);
    answerer = promptAnswerer_;
  }
  if (answerer) return answerer(request);
  if (forwardTo_ != nullptr) return forwardTo_->AskForPassword(request);
  return std::nullopt;
}

std::optional<platform::BrowsedItem> RecordingDesktop::BrowseForFolder(const platform::FolderBrowserRequest& request) {
  BrowseAnswerer answerer;
  {
    std::lock_guard lock(mutex_);
    browses_.push_back(Browse{request.title, request.flags});
    answerer = browseAnswerer_;
  }
  if (answerer) return answerer(request);
  if (forwardTo_ != nullptr) return forwardTo_->BrowseForFolder(request);
  return std::nullopt;
}

void RecordingDesktop::ShowBusyCursor(bool busy) {
  {
    std::lock_guard lock(mutex_);
    cursorChanges_.push_back(busy);
  }
  if (forwardTo_ != nullptr) forwardTo_->ShowBusyCursor(busy);
}

void RecordingDesktop::AnswerNextBox(int button) {
  std::lock_guard lock(mutex_);
  boxAnswers_.push_back(button);
}

void RecordingDesktop::AnswerPrompts(PromptAnswerer answerer) {
  std::lock_guard lock(mutex_);
  promptAnswerer_ = std::move(answerer);
}

void RecordingDesktop::AnswerBrowses(BrowseAnswerer answerer) {
  std::lock_guard lock(mutex_);
  browseAnswerer_ = std::move(answerer);
}

std::vector<RecordingDesktop::Box> RecordingDesktop::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<platform::PasswordRequest> RecordingDesktop::Prompts() const {
  std::lock_guard lock(mutex_);
  return prompts_;
}

std::vector<RecordingDesktop::Browse> RecordingDesktop::Browses() const {
  std::lock_guard lock(mutex_);
  return browses_;
}

std::vector<bool> RecordingDesktop::CursorChanges() const {
  std::lock_guard lock(mutex_);
  return cursorChanges_;
}

void RecordingDesktop::Forget() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
  prompts_.clear();
  browses_.clear();
  cursorChanges_.clear();
}

bool RecordingDesktop::Busy() const {
  std::lock_guard lock(mutex_);
  return !cursorChanges_.empty() && cursorChanges_.back();
}
