// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/StartupDialog.h"
#include "system/MessageBox.h"

// What start-up or browsing handed to the dialog; a value that was never set stays empty. It
// belongs to the test, since start-up owns the dialog and destroys it before the test looks.
struct StartupHandover {
  std::optional<int> platform, logging, autoStart;
  std::optional<std::string> instructions, locationLabel, listLabel, firstResult, location, status;
  int locationWrites = 0;
  int modalRuns = 0;
};

// Start-up's dialog for tests that drive start-up without a window: takes every hand-over,
// recording it when given a handover, and ends with its end code (Cancel unless told), after the
// test's stand-in for the user when it has one. Shows nothing and validates nothing itself.
class QuietStartupDialog : public StartupDialog {
 public:
  QuietStartupDialog() = default;
  explicit QuietStartupDialog(StartupHandover& handover, int endCode = platform::IDCANCEL,
                              std::function<void()> user = {})
      : handover_(&handover), endCode_(endCode), user_(std::move(user)) {}

  void SetPlatform(int value) override { Record(&StartupHandover::platform, value); }
  void SetLogging(int value) override { Record(&StartupHandover::logging, value); }
  void SetAutoStart(int value) override { Record(&StartupHandover::autoStart, value); }
  void SetInstructions(const std::string& text) override { Record(&StartupHandover::instructions, text); }
  void SetLocationLabel(const std::string& text) override { Record(&StartupHandover::locationLabel, text); }
  void SetListLabel(const std::string& text) override { Record(&StartupHandover::listLabel, text); }
  void SetFirstResult(const std::string& text) override { Record(&StartupHandover::firstResult, text); }
  void SetLocation(const std::string& text) override {
    Record(&StartupHandover::location, text);
    if (handover_) ++handover_->locationWrites;
  }
  void SetStatus(const std::string& text) override { Record(&StartupHandover::status, text); }
  int DoModal() override {
    if (handover_) ++handover_->modalRuns;
    if (user_) user_();
    return endCode_;
  }

 private:
  template <typename Field, typename Value>
  void Record(std::optional<Field> StartupHandover::*field, const Value& value) {
    if (handover_) handover_->*field = value;
  }

  StartupHandover* handover_ = nullptr;
  int endCode_ = platform::IDCANCEL;
  std::function<void()> user_;
};
