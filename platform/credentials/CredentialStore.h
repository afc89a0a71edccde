// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Credentials.h"
#include "platform/ThreadNotices.h"
#include "platform/credentials/Keyring.h"

// Which credentials a connection to a share is opened with, where the SMB client runs. The
// user's own answer to the password prompt comes first, then the keyring's entry for the share,
// then its entry for the whole server; with none of them the connection goes as the guest.
// The keyring is asked once per server until the next search begins, so a walk over many shares
// costs one lookup for each server. What the user typed is kept in memory for the run only.
// It prompts for nothing and stores nothing in the keyring unless told to; the lines it has for
// ERROR.log (no keyring, a server that refused) go to the thread whose call met them, with every
// call that met them.
namespace platform {

class CredentialStore {
 public:
  explicit CredentialStore(Keyring& keyring) : keyring_(keyring) {}
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // Forgets what the keyring answered, so that a new search sees entries saved meanwhile.
  void BeginSearch();

  // The client connects to `host` (a name or an address) for the server that the user or the
  // network called `server`; both are looked up under either name.
  void NoteHost(const std::string& host, const std::string& server);

  // The credentials for a share, or none for the guest. Share names compare case-insensitively,
  // as the servers treat them.
  std::optional<Credentials> Find(const std::string& host, const std::string& share);

  // Null forgets what was given for the share.
  void Supply(const std::string& server, const std::string& share, const Credentials* credentials);
  // Stores what was supplied for the share in the keyring. Empty on success, else why not.
  std::string Remember(const std::string& server, const std::string& share);

  // The server refused a connection with whatever Find gave; reason, when given, says why in
  // words (what Kerberos lacked) in place of the general line.
  void Refused(const std::string& server, const std::string& reason = {});

  std::vector<std::string> TakeNotices();

 private:
  struct ShareKey {
    std::string server;
    std::string share;
    bool operator<(const ShareKey& other) const;
  };
  const KeyringAnswer& Entries(const std::string& server);
  std::vector<std::string> NamesOf(const std::string& host) const;

  Keyring& keyring_;
  std::mutex mutex_;
  std::map<std::string, KeyringAnswer> answers_;
  std::map<ShareKey, Credentials> supplied_;
  std::map<std::string, std::set<std::string>> namesOfHost_;
  ThreadNotices notices_;
};

}  // namespace platform
