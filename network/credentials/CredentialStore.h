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
#include "network/credentials/Keyring.h"

// Which credentials a connection to a share is opened with, where the SMB client runs. The
// user's own answer to the password prompt comes first, then the keyring's entry for the share;
// the keyring's entry for the whole server only once the share has refused the guest, so that a
// share open to everyone never sees a saved password. With none of them the connection goes as
// the guest.
//
// Every refused password is a failed login on the user's account, and domains lock accounts
// after a few. A saved password therefore goes to the server's IPC share first, alone (the
// verification): only once accepted there is it offered to shares, where a refusal is then the
// share's, and one refused there is not offered to that server again in the run.
// The keyring is asked once per server until the next search begins, so a walk over many shares
// costs one lookup for each server. What the user typed is kept in memory for the run only.
// It prompts for nothing and stores nothing in the keyring unless told to; the lines it has for
// ERROR.log (a server that refused, a saved password refused, no keyring where one was needed)
// go to the thread whose call met them, with every call that met them.
namespace platform {

class CredentialStore {
 public:
  explicit CredentialStore(Keyring& keyring) : keyring_(keyring) {}
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // Forgets what the keyring answered and which shares refused the guest, so that a new search
  // sees entries saved meanwhile. Refused passwords stay refused.
  void BeginSearch();

  // The client connects to `host` (a name or an address) for the server that the user or the
  // network called `server`; both are looked up under either name.
  void NoteHost(const std::string& host, const std::string& server);

  // The credentials for a connection to a share of `host`, or none for the guest. Share names
  // compare case-insensitively, as the servers treat them; no share is the IPC share that the
  // share list is read through. Remembered as what the share was last offered, for Refused.
  std::optional<Credentials> Find(const std::string& host, const std::string& share);

  // Null forgets what was given for the share.
  void Supply(const std::string& server, const std::string& share, const Credentials* credentials);
  // Stores what was supplied for the share in the keyring. Empty on success, else why not.
  std::string Remember(const std::string& server, const std::string& share);

  // True when the saved password that a connection to the share would be offered next has not
  // been verified: until EndVerification, every connection to `host` is offered that password,
  // so that the caller can log in at the IPC share with it.
  bool BeginVerification(const std::string& host, const std::string& share);
  enum class Verdict { Accepted, Refused, Unknown };
  // How the login with the password under verification went, for the server that the user or
  // the network calls `server`. An unknown verdict (the server could not be asked, or answered
  // with something other than a refusal) leaves the password unoffered until the next search.
  void EndVerification(const std::string& server, Verdict verdict);

  // A call on `share` of `host`, for the server that the user or the network calls `server`, was
  // refused with what Find last gave for it. True when there is something else to offer (the
  // server's saved password after the guest), so that the call is worth one more try; false
  // when nothing is left, and the line for ERROR.log is then noted: `reason`, when given, says
  // why in words (what Kerberos lacked) in place of the general line.
  bool Refused(const std::string& server, const std::string& host, const std::string& share,
               const std::string& reason = {});

  // A call on `share` of `host` (the address the connection reached) for the server called
  // `server` went through with what Find last gave for it: a password is from then on bound to
  // that address for the name it was given under. Where the network later answers for the name
  // at another address (a host that took the name over by announcing it), that address is not
  // offered the password: it gets what a server never given one gets, the guest and then the
  // prompt. Only passwords are bound: a Kerberos ticket names the server itself.
  void Accepted(const std::string& server, const std::string& host, const std::string& share);

  std::vector<std::string> TakeNotices();

 private:
  struct ShareKey {
    std::string host;
    std::string share;
    bool operator<(const ShareKey& other) const;
  };
  enum class Source { Guest, Typed, SavedForShare, SavedForServer };
  // What a share is offered, and where it came from. Points into supplied_ or answers_, which
  // the caller's lock keeps still.
  struct Choice {
    Source source = Source::Guest;
    const Credentials* credentials = nullptr;
    // The folded name whose keyring entry it is, and the entry's own fields.
    std::string name;
    std::string entryShare;
    std::string user;
    std::string domain;
    bool SameAs(const Choice& other) const;
  };
  // Unverified saved passwords are chosen only for their verification.
  enum class Unverified { Skipped, Chosen };
  Choice Choose(const std::string& host, const std::string& share, Unverified unverified);
  const KeyringEntry* EntryOf(const Choice& choice) const;
  // A saved password marked refused or accepted, by the name it was saved under: the password
  // is compared too, so that one corrected in the keyring counts as another.
  struct EntryMark {
    std::string name;
    std::string user;
    std::string domain;
    std::string share;
    SecretText password;
  };
  static bool Marked(const std::vector<EntryMark>& marks, const std::string& name,
                     const KeyringEntry& entry);
  static void Mark(std::vector<EntryMark>& marks, const Choice& choice, const SecretText& password);
  const KeyringAnswer& Entries(const std::string& server);
  std::vector<std::string> NamesOf(const std::string& host) const;
  // True when what was given for `name` was accepted at an address other than `host`; the line
  // for ERROR.log is then noted.
  bool BoundElsewhere(const std::string& name, const std::string& host);
  void Bind(const std::string& name, const std::string& host);
  // The lines for a share that nothing opened.
  void NoteNothingLeft(const std::string& server, const std::string& host, Source offered,
                       const std::string& reason);

  Keyring& keyring_;
  std::mutex mutex_;
  std::map<std::string, KeyringAnswer> answers_;
  std::map<ShareKey, Credentials> supplied_;
  std::map<std::string, std::set<std::string>> namesOfHost_;
  std::map<ShareKey, Choice> offered_;
  std::set<ShareKey> guestRefused_;
  std::vector<EntryMark> refusedEntries_;
  std::vector<EntryMark> acceptedEntries_;
  std::vector<EntryMark> unverifiableEntries_;
  // Accepted passwords whose account a share refused (a server may map an account it does not
  // know to its guest): the share is offered the next entry.
  std::map<ShareKey, std::vector<EntryMark>> refusedByShare_;
  // The password under verification and the host it goes to.
  std::optional<Choice> verifying_;
  // By folded name, the address that accepted the password given for it, for the run.
  std::map<std::string, std::string> boundAddress_;
  std::string verifyingHost_;
  Credentials verifyingCredentials_;
  ThreadNotices notices_;
};

}  // namespace platform
