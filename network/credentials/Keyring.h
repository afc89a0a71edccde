// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/Credentials.h"

// The desktop keyring through the Secret Service (libsecret): the SMB entries that file managers
// save, under the network password schema with protocol smb, server, user, domain and, for one
// share, object. It reads only what is unlocked and never asks for an unlock, so a locked keyring
// reads as holding nothing. It keeps nothing between calls and decides nothing about which entry
// fits a share: that is the credential store's.
namespace platform {

struct KeyringEntry {
  // Empty: the entry is for every share of the server.
  std::string share;
  Credentials credentials;
};

struct KeyringAnswer {
  // False when there is no session bus or no Secret Service on it; `problem` says which.
  bool reachable = false;
  std::string problem;
  std::vector<KeyringEntry> entries;
};

class Keyring {
 public:
  Keyring() = default;
  Keyring(const Keyring&) = delete;
  Keyring& operator=(const Keyring&) = delete;

  // Every unlocked entry for the server.
  KeyringAnswer Find(const std::string& server);

  // Saves an entry as a file manager would, so that both find it. Empty when stored, else why not.
  std::string Store(const std::string& server, const std::string& share,
                    const Credentials& credentials);

 private:
  std::mutex mutex_;
};

}  // namespace platform
