// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/credentials/CredentialStore.h"


#include "base/AsciiCase.h"
#include "network/net/SocketAddress.h"

namespace platform {
namespace {

// Server and share names match as the servers match them.
std::string Folded(const std::string& text) { return AsciiLower(text); }

// A connection to the server itself (its share list) goes to its IPC share.
std::string ShareKeyOf(const std::string& share) { return share.empty() ? "ipc$" : AsciiLower(share); }

Credentials Copy(const Credentials& credentials) {
  return Credentials{credentials.user, credentials.domain, SecretText(credentials.password.View())};
}

}  // namespace

bool CredentialStore::ShareKey::operator<(const ShareKey& other) const {
  if (host != other.host) return host < other.host;
  return share < other.share;
}

bool CredentialStore::Choice::SameAs(const Choice& other) const {
  return source == other.source && name == other.name && entryShare == other.entryShare &&
         user == other.user && domain == other.domain;
}

void CredentialStore::BeginSearch() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  // What the server accepted before may have changed meanwhile; what it refused stays refused.
  acceptedEntries_.clear();
  unverifiableEntries_.clear();
  refusedByShare_.clear();
  offered_.clear();
  guestRefused_.clear();
}

void CredentialStore::NoteHost(const std::string& host, const std::string& server) {
  std::lock_guard lock(mutex_);
  namesOfHost_[Folded(host)].insert(server);
}

std::vector<std::string> CredentialStore::NamesOf(const std::string& host) const {
  std::vector<std::string> names{host};
  const auto known = namesOfHost_.find(Folded(host));
  if (known != namesOfHost_.end())
    for (const std::string& name : known->second)
      if (Folded(name) != Folded(host)) names.push_back(name);
  return names;
}

bool CredentialStore::BoundElsewhere(const std::string& name, const std::string& host) {
  const auto bound = boundAddress_.find(Folded(name));
  if (bound == boundAddress_.end() || bound->second == Folded(host)) return false;
  // Called by its name, the server is found as the user's own resolution finds it.
  if (!net::IsIpLiteral(host)) return false;
  notices_.Add("The credentials given for \\\\" + name + " were accepted at " + bound->second +
               " and were not sent to " + host + ", which answers for the name now\n");
  return true;
}

void CredentialStore::Bind(const std::string& name, const std::string& host) {
  // Only an address is bound: a connection by name is resolved by the library itself, and the
  // first address that accepted stays the one for the run.
  if (Folded(name) == Folded(host) || !net::IsIpLiteral(host)) return;
  boundAddress_.emplace(Folded(name), Folded(host));
}

const KeyringAnswer& CredentialStore::Entries(const std::string& server) {
  auto cached = answers_.find(Folded(server));
  if (cached != answers_.end()) return cached->second;
  return answers_.emplace(Folded(server), keyring_.Find(server)).first->second;
}

bool CredentialStore::Marked(const std::vector<EntryMark>& marks, const std::string& name,
                             const KeyringEntry& entry) {
  for (const EntryMark& mark : marks)
    if (mark.name == Folded(name) && mark.share == Folded(entry.share) &&
        mark.user == entry.credentials.user && mark.domain == entry.credentials.domain &&
        mark.password.View() == entry.credentials.password.View())
      return true;
  return false;
}

void CredentialStore::Mark(std::vector<EntryMark>& marks, const Choice& choice,
                           const SecretText& password) {
  marks.push_back({choice.name, choice.user, choice.domain, choice.entryShare,
                   SecretText(password.View())});
}

CredentialStore::Choice CredentialStore::Choose(const std::string& host, const std::string& share,
                                                Unverified unverified) {
  const std::vector<std::string> names = NamesOf(host);
  const std::string wanted = ShareKeyOf(share);
  Choice choice;
  for (const std::string& name : names) {
    const auto given = supplied_.find(ShareKey{Folded(name), wanted});
    if (given == supplied_.end() || BoundElsewhere(name, host)) continue;
    choice.source = Source::Typed;
    choice.credentials = &given->second;
    choice.name = Folded(name);
    return choice;
  }
  const KeyringEntry* forServer = nullptr;
  std::string serverName;
  const auto byShare = refusedByShare_.find(ShareKey{Folded(host), wanted});
  for (const std::string& name : names) {
    if (BoundElsewhere(name, host)) continue;
    for (const KeyringEntry& entry : Entries(name).entries) {
      if (Marked(refusedEntries_, name, entry) || Marked(unverifiableEntries_, name, entry)) continue;
      if (byShare != refusedByShare_.end() && Marked(byShare->second, name, entry)) continue;
      if (unverified == Unverified::Skipped && !Marked(acceptedEntries_, name, entry)) continue;
      if (Folded(entry.share) == wanted)
        return {Source::SavedForShare, &entry.credentials, Folded(name), Folded(entry.share),
                entry.credentials.user, entry.credentials.domain};
      if (entry.share.empty() && forServer == nullptr) {
        forServer = &entry;
        serverName = name;
      }
    }
  }
  if (forServer != nullptr && guestRefused_.count(ShareKey{Folded(host), wanted}) != 0)
    return {Source::SavedForServer, &forServer->credentials, Folded(serverName), {},
            forServer->credentials.user, forServer->credentials.domain};
  return choice;
}

std::optional<Credentials> CredentialStore::Find(const std::string& host, const std::string& share) {
  std::lock_guard lock(mutex_);
  if (verifying_ && Folded(host) == verifyingHost_) return Copy(verifyingCredentials_);
  Choice choice = Choose(host, share, Unverified::Skipped);
  std::optional<Credentials> found;
  if (choice.credentials != nullptr) found = Copy(*choice.credentials);
  // Kept without the password: the entry is found again under its name if it is refused.
  choice.credentials = nullptr;
  offered_.insert_or_assign(ShareKey{Folded(host), ShareKeyOf(share)}, std::move(choice));
  return found;
}

void CredentialStore::Supply(const std::string& server, const std::string& share,
                             const Credentials* credentials) {
  std::lock_guard lock(mutex_);
  const ShareKey key{Folded(server), Folded(share)};
  if (credentials == nullptr)
    supplied_.erase(key);
  else
    supplied_.insert_or_assign(key, Copy(*credentials));
  // Typed anew, the answer is for whichever host the name now leads to.
  boundAddress_.erase(Folded(server));
}

void CredentialStore::Accepted(const std::string& server, const std::string& host,
                               const std::string& share) {
  std::lock_guard lock(mutex_);
  const auto found = offered_.find(ShareKey{Folded(host), ShareKeyOf(share)});
  if (found == offered_.end() || found->second.source == Source::Guest) return;
  Bind(found->second.name.empty() ? server : found->second.name, host);
}

std::string CredentialStore::Remember(const std::string& server, const std::string& share) {
  Credentials credentials;
  {
    std::lock_guard lock(mutex_);
    const auto given = supplied_.find(ShareKey{Folded(server), Folded(share)});
    if (given == supplied_.end()) return "no credentials were given for the share";
    credentials = Copy(given->second);
  }
  std::string problem = keyring_.Store(server, share, credentials);
  std::lock_guard lock(mutex_);
  if (problem.empty())
    answers_.erase(Folded(server));
  else
    notices_.Add("The password for \\\\" + server + "\\" + share +
                 " was not saved in the desktop keyring: " + problem + "\n");
  return problem;
}

const KeyringEntry* CredentialStore::EntryOf(const Choice& choice) const {
  const auto answer = answers_.find(choice.name);
  if (answer == answers_.end()) return nullptr;
  for (const KeyringEntry& entry : answer->second.entries)
    if (Folded(entry.share) == choice.entryShare && entry.credentials.user == choice.user &&
        entry.credentials.domain == choice.domain)
      return &entry;
  return nullptr;
}

bool CredentialStore::BeginVerification(const std::string& host, const std::string& share) {
  std::lock_guard lock(mutex_);
  Choice next = Choose(host, share, Unverified::Chosen);
  if (next.credentials == nullptr || next.source == Source::Typed) return false;
  const auto answer = answers_.find(next.name);
  for (const KeyringEntry& entry : answer->second.entries)
    if (&entry.credentials == next.credentials && Marked(acceptedEntries_, next.name, entry))
      return false;
  verifyingCredentials_ = Copy(*next.credentials);
  next.credentials = nullptr;
  verifying_ = std::move(next);
  verifyingHost_ = Folded(host);
  return true;
}

void CredentialStore::EndVerification(const std::string& server, Verdict verdict) {
  std::lock_guard lock(mutex_);
  if (!verifying_) return;
  if (verdict == Verdict::Accepted) {
    Mark(acceptedEntries_, *verifying_, verifyingCredentials_.password);
    Bind(verifying_->name, verifyingHost_);
  }
  if (verdict == Verdict::Unknown) Mark(unverifiableEntries_, *verifying_, verifyingCredentials_.password);
  if (verdict == Verdict::Refused) {
    // Kept for the run: a refused password is never offered to the server again. Each refusal
    // says so; the log says it once for the server.
    Mark(refusedEntries_, *verifying_, verifyingCredentials_.password);
    notices_.Add("\\\\" + server + " refused the password that the desktop keyring holds for " +
                 verifying_->user + ": it is not offered to the server again\n");
  }
  verifying_.reset();
  verifyingHost_.clear();
  verifyingCredentials_ = Credentials{};
}

bool CredentialStore::Refused(const std::string& server, const std::string& host,
                              const std::string& share, const std::string& reason) {
  std::lock_guard lock(mutex_);
  const ShareKey key{Folded(host), ShareKeyOf(share)};
  Choice offered;
  if (const auto found = offered_.find(key); found != offered_.end()) offered = found->second;
  if (offered.source == Source::Guest) guestRefused_.insert(key);
  // A saved password that reached the share was accepted at the server's IPC share: the
  // refusal is the share's, and the password stays good for the others.
  if (offered.source == Source::SavedForShare || offered.source == Source::SavedForServer)
    if (const KeyringEntry* entry = EntryOf(offered))
      Mark(refusedByShare_[key], offered, entry->credentials.password);
  const Choice next = Choose(host, share, Unverified::Chosen);
  const bool tried = next.SameAs(offered) ||
                     (next.source == Source::Guest && guestRefused_.count(key) != 0);
  if (!tried) return true;
  NoteNothingLeft(server, host, offered.source, reason);
  return false;
}

void CredentialStore::NoteNothingLeft(const std::string& server, const std::string& host,
                                      Source offered, const std::string& reason) {
  // Only where the guest was refused was the keyring the next step: a keyring that cannot be
  // reached matters to nobody else.
  // Every call that met them says so, whichever reached the server first; the log says each once.
  if (offered == Source::Guest) {
    for (const std::string& name : NamesOf(host)) {
      const auto answer = answers_.find(Folded(name));
      if (answer == answers_.end() || answer->second.reachable) continue;
      notices_.Add("The desktop keyring cannot be reached (" + answer->second.problem +
                         "): shares that refuse the guest are not opened with saved passwords\n");
      break;
    }
  }
  notices_.Add(RefusalNotice(server, reason));
}

std::vector<std::string> CredentialStore::TakeNotices() { return notices_.Take(); }

}  // namespace platform
