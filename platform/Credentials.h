// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "base/SecretText.h"

// A user name, its domain (empty: the client's configured workgroup) and a password, as a share
// that refuses the guest is opened with.
namespace platform {

struct Credentials {
  std::string user;
  std::string domain;
  SecretText password;
};

}  // namespace platform
