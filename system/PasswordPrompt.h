// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "platform/Credentials.h"

// What the password prompt for a share that refused the guest is asked and answers. The desktop
// (system/Desktop.h) asks it, only on the user's own action.
namespace platform {

struct PasswordRequest {
  // The location as the user gave it, for the prompt's text.
  std::string location;
  // Why the last answer was not accepted; empty on the first question.
  std::string reason;
  std::string user;
  std::string domain;
};

struct PasswordAnswer {
  Credentials credentials;
  bool remember = false;
};

// The name of the user who runs the program, as the prompt first offers it.
std::string LoginName();

}  // namespace platform
