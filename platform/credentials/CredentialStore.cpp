// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/credentials/CredentialStore.h"

#include "platform/AsciiCase.h"

namespace platform {
namespace {

// Server and share names match as the servers match them.
std::string Folded(const std::string& text) { return AsciiLower(text); }

Credentials Copy(const Credentials& credentials) {
  return Credentials{credentials.user, credentials.domain, SecretText(credentials.password.View())};
}

}  // namespace

bool CredentialStore::ShareKey::operator<(const ShareKey& other) const {
  if (server != other.server) return server < other.server;
  return share < other.share;
}

void CredentialStore::BeginSearch() {
  std::lock_guard lock(mutex_);
  answers_.clear();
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

const KeyringAnswer& CredentialStore::Entries(const std::string& server) {
  auto cached = answers_.find(Folded(server));
  if (cached != answers_.end()) return cached->second;
  KeyringAnswer answer = keyring_.Find(server);
  return answers_.emplace(Folded(server), std::move(answer)).first->second;
}

std::optional<Credentials> CredentialStore::Find(const std::string& host, const std::string& share) {
  std::lock_guard lock(mutex_);
  const std::vector<std::string> names = NamesOf(host);
  const std::string wanted = Folded(share);
  for (const std::string& name : names) {
    const auto given = supplied_.find(ShareKey{Folded(name), wanted});
    if (given != supplied_.end()) return Copy(given->second);
  }
  const KeyringEntry* forServer = nullptr;
  for (const std::string& name : names) {
    const KeyringAnswer& answer = Entries(name);
    // Every call that meets it says so; the log says it once.
    if (!answer.reachable)
      notices_.Add("The desktop keyring cannot be reached (" + answer.problem +
                   "): shares that refuse the guest are not opened with saved passwords\n");
    for (const KeyringEntry& entry : answer.entries) {
      if (Folded(entry.share) == wanted) return Copy(entry.credentials);
      if (entry.share.empty() && forServer == nullptr) forServer = &entry;
    }
  }
  if (forServer != nullptr) return Copy(forServer->credentials);
  return std::nullopt;
}

void CredentialStore::Supply(const std::string& server, const std::string& share,
                             const Credentials* credentials) {
  std::lock_guard lock(mutex_);
  const ShareKey key{Folded(server), Folded(share)};
  if (credentials == nullptr)
    supplied_.erase(key);
  else
    supplied_.insert_or_assign(key, Copy(*credentials));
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

void CredentialStore::Refused(const std::string& server, const std::string& reason) {
  // Every refused call says so, whichever call reached the server first; the log says it once
  // for the server.
  notices_.Add(RefusalNotice(server, reason));
}

std::vector<std::string> CredentialStore::TakeNotices() { return notices_.Take(); }

}  // namespace platform
