// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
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
// Its network calls go through the wait it is given, which the window makes one that keeps it
// painting; the prompt is asked on the caller's thread between them.
class UserProof {
 public:
  // Runs the work and returns when it is done; the thread's last error after it is the work's.
  using Wait = std::function<void(const std::function<void()>& work)>;

  // Without a wait the calls run on the caller's thread.
  explicit UserProof(CLocatorApp& app, Wait wait = {}) : app_(app), wait_(std::move(wait)) {}

  // 1 when proven, as ValidateLocation. On 0 the thread's last error says why, when the network
  // said: ERROR_HELPER_STOPPED when the network helper was lost, which no password mends.
  int Validate(const std::string& location);

 private:
  bool Declined(const std::string& location) const;
  // ValidateLocation through the wait.
  int Prove(const std::string& location);
  // The work through the wait, the work's last error carried back to this thread.
  void Run(const std::function<void()>& work);

  CLocatorApp& app_;
  Wait wait_;
  std::vector<std::string> declined_;
};

// The reason shown when the prompt asks again.
extern const char* const kCredentialsRefused;
