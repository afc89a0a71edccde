// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserProof.h"

#include <optional>

#include "app/LocatorApp.h"
#include "platform/Errors.h"
#include "system/Desktop.h"
#include "system/LastError.h"

const char* const kCredentialsRefused = "The server did not accept this user name and password.";

namespace {
// The first question and the one after a refused answer.
constexpr int kQuestions = 2;

bool RefusedGuestOrUser(int proven) { return !proven && platform::GetLastError() == platform::ERROR_ACCESS_DENIED; }
}  // namespace

bool UserProof::Declined(const std::string& location) const {
  for (const std::string& declined : declined_) {
    if (location == declined) return true;
    if (location.size() > declined.size() && location.compare(0, declined.size(), declined) == 0 &&
        location[declined.size()] == '\\')
      return true;
  }
  return false;
}

void UserProof::Run(const std::function<void()>& work) {
  uint32_t lastError = 0;
  auto carried = [&] {
    platform::SetLastError(0);
    work();
    lastError = platform::GetLastError();
  };
  if (wait_)
    wait_(carried);
  else
    carried();
  platform::SetLastError(lastError);
}

int UserProof::Prove(const std::string& location) {
  int proven = 0;
  Run([&] { proven = app_.ValidateLocation(location); });
  return proven;
}

int UserProof::Validate(const std::string& location) {
  const int proven = Prove(location);
  if (!RefusedGuestOrUser(proven) || Declined(location)) return proven;

  platform::NetworkBackend& network = app_.System().Network();
  const std::string checkPath = app_.CheckPath(location);
  // A backend that cannot take the user's answer is not asked for one: the prompt would be in vain.
  if (network.SupplyCredentials(checkPath, nullptr) == platform::ERROR_NOT_SUPPORTED) return proven;
  platform::PasswordRequest request{location, {}, platform::LoginName(), {}};
  for (int question = 0; question < kQuestions; ++question) {
    std::optional<platform::PasswordAnswer> answer = app_.System().Desktop().AskForPassword(request);
    if (!answer) break;
    if (network.SupplyCredentials(checkPath, &answer->credentials) != platform::ERROR_SUCCESS) break;
    const int provenNow = Prove(location);
    if (!RefusedGuestOrUser(provenNow)) {
      if (answer->remember) {
        const uint32_t lastError = platform::GetLastError();
        Run([&] {
          network.RememberCredentials(checkPath);
          app_.LogNetworkNotices();
        });
        platform::SetLastError(lastError);
      }
      return provenNow;
    }
    // Credentials that the server refused must not be offered to it again.
    network.SupplyCredentials(checkPath, nullptr);
    request.user = answer->credentials.user;
    request.domain = answer->credentials.domain;
    request.reason = kCredentialsRefused;
  }
  declined_.push_back(location);
  return 0;
}
