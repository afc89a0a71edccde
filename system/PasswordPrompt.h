// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <string>

#include "platform/Credentials.h"

// The password prompt for a share that refused the guest, reached without the window toolkit:
// the user interface installs the handler, tests install one that answers for the user. Asked
// only on the user's own action; without a handler nobody is asked and the answer is Cancel.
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

using PasswordPromptHandler = std::function<bool(const PasswordRequest&, PasswordAnswer&)>;

// True when the user gave credentials (OK), false on Cancel.
bool AskForPassword(const PasswordRequest& request, PasswordAnswer& answer);

// Returns the handler it replaced.
PasswordPromptHandler SetPasswordPromptHandler(PasswordPromptHandler handler);

// The name of the user who runs the program, as the prompt first offers it.
std::string LoginName();

}  // namespace platform
