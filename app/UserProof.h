// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

class CLocatorApp;

// The proof of a location on the user's own action (OK in the main dialog). It is the one proof,
// ValidateLocation, and when that fails because the share refused the guest and the keyring held
// nothing that it accepts, it asks the user through the password prompt, proves again with the
// answer, and asks once more, with the reason, when the server refuses that too. One object
// lives for one press of OK: a location the user declined to give a password for is not asked
// about again, nor any location below it. The search never uses it, so a search never prompts.
// The answer is kept for the run only unless the user ticked "Remember in the keyring".
class UserProof {
 public:
  explicit UserProof(CLocatorApp& app) : app_(app) {}

  // 1 when proven, as ValidateLocation.
  int Validate(const std::string& location);

 private:
  bool Declined(const std::string& location) const;

  CLocatorApp& app_;
  std::vector<std::string> declined_;
};

// The reason shown when the prompt asks again.
extern const char* const kCredentialsRefused;
