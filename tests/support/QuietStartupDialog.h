// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "app/StartupDialog.h"
#include "platform/MessageBox.h"

// Start-up's dialog for tests that drive start-up without a window: takes every hand-over and
// ends with Cancel. A test overrides only what it looks at.
class QuietStartupDialog : public StartupDialog {
 public:
  void SetPlatform(int) override {}
  void SetLogging(int) override {}
  void SetAutoStart(int) override {}
  void SetInstructions(const std::string&) override {}
  void SetLocationLabel(const std::string&) override {}
  void SetListLabel(const std::string&) override {}
  void SetFirstResult(const std::string&) override {}
  void SetLocation(const std::string&) override {}
  void SetStatus(const std::string&) override {}
  int DoModal() override { return platform::IDCANCEL; }
};
