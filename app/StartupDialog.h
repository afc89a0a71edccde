// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// What start-up and browsing hand to the main dialog, so that the application object can prepare
// and run it without knowing the window toolkit. The main dialog implements it.
class StartupDialog {
 public:
  virtual ~StartupDialog() = default;
  virtual void SetPlatform(int platformId) = 0;
  virtual void SetLogging(int logging) = 0;
  virtual void SetAutoStart(int autoStart) = 0;
  virtual void SetInstructions(const std::string& text) = 0;
  virtual void SetLocationLabel(const std::string& text) = 0;
  virtual void SetListLabel(const std::string& text) = 0;
  virtual void SetFirstResult(const std::string& text) = 0;
  virtual void SetLocation(const std::string& text) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  // Runs the dialog modally; 1 (IDOK) after OK accepted a location, 2 (IDCANCEL) otherwise.
  virtual int DoModal() = 0;
};
