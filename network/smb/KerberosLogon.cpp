// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/smb/KerberosLogon.h"

#include "base/AsciiCase.h"
#include "network/net/SocketAddress.h"

namespace platform::smb {
namespace {

using kerberos::CacheReport;
using kerberos::TicketState;

bool SameRealm(const std::string& first, const std::string& second) { return AsciiLower(first) == AsciiLower(second); }

// Why the user's own ticket did not open a server that Kerberos could have opened.
std::string WithoutTicket(const CacheReport& cache) {
  if (cache.state == TicketState::Expired)
    return "the Kerberos ticket of " + cache.principal + " in " + cache.name + " has expired (kinit renews it)";
  return "there is no Kerberos ticket (" + (cache.name.empty() ? std::string("no credential cache") : cache.name) +
         " holds none; kinit gets one), and no password that it accepts";
}

std::string TicketRefused(const CacheReport& cache) {
  if (cache.type == "KCM")
    return "the Kerberos ticket of " + cache.principal + " is in a KCM cache (" + cache.name +
           "), which the SMB client library cannot use; a FILE, KEYRING or DIR cache named by KRB5CCNAME works";
  return "it did not accept the Kerberos ticket of " + cache.principal + " in " + cache.name;
}

}  // namespace

KerberosLogon::KerberosLogon(CredentialStore& store) : store_(store) {}

std::string KerberosLogon::DefaultCacheName() const { return kerberos::InspectDefaultCache().name; }

void KerberosLogon::Note(const std::string& host, std::string reason) {
  std::lock_guard lock(mutex_);
  if (reason.empty())
    reasons_.erase(AsciiLower(host));
  else
    reasons_[AsciiLower(host)] = std::move(reason);
}

std::string KerberosLogon::Reason(const std::string& host) const {
  std::lock_guard lock(mutex_);
  const auto found = reasons_.find(AsciiLower(host));
  return found == reasons_.end() ? std::string() : found->second;
}

void KerberosLogon::Forget() {
  std::lock_guard lock(mutex_);
  tickets_.clear();
  refusedPasswords_.clear();
}

Logon KerberosLogon::For(const std::string& host, const std::string& share) {
  // Read afresh for every connection: a user may run kinit while the dialog is open.
  const CacheReport cache = kerberos::InspectDefaultCache();
  const std::string realm = kerberos::RealmOfHost(host);
  net::SocketAddress literal;
  const bool byAddress = net::MakeSocketAddress(host, 0, 0, literal);
  const bool ticket = cache.state == TicketState::Valid;
  const bool useTicket = ticket && !byAddress && (realm.empty() || SameRealm(realm, cache.realm));
  {
    std::lock_guard lock(mutex_);
    withTicket_[AsciiLower(host)] = useTicket;
  }
  if (useTicket) {
    Note(host, TicketRefused(cache));
    return {true, cache.name, std::nullopt};
  }
  std::optional<Credentials> given = store_.Find(host, share);
  if (byAddress) {
    Note(host, ticket || cache.state == TicketState::Expired
                   ? "it was called by its address, and Kerberos needs the server's name"
                   : std::string());
    return {false, {}, std::move(given)};
  }
  if (given) return WithPassword(host, *given);
  Note(host, realm.empty() && cache.principal.empty() ? std::string() : WithoutTicket(cache));
  return {};
}

std::optional<Logon> KerberosLogon::Instead(const std::string& host, const std::string& share) {
  {
    std::lock_guard lock(mutex_);
    const auto found = withTicket_.find(AsciiLower(host));
    if (found == withTicket_.end() || !found->second) return std::nullopt;
    found->second = false;
  }
  std::optional<Credentials> given = store_.Find(host, share);
  if (!given) return std::nullopt;
  const std::string ticketReason = Reason(host);
  Logon second = WithPassword(host, *given);
  // Where the password says nothing of Kerberos, the ticket's refusal is the word to keep.
  if (Reason(host).empty()) Note(host, ticketReason);
  return second;
}

Logon KerberosLogon::WithPassword(const std::string& host, const Credentials& credentials) {
  const kerberos::Principal principal = kerberos::PrincipalFor(credentials.user, credentials.domain, host);
  const std::string key = principal.Text();
  std::string reason;
  if (!principal.realm.empty()) {
    std::unique_lock lock(mutex_);
    const auto refused = refusedPasswords_.find(key);
    if (refused != refusedPasswords_.end()) {
      reason = refused->second;
    } else if (auto& held = tickets_[key]; held && held->HoldsTicket()) {
      const std::string name = held->Name();
      lock.unlock();
      Note(host, "it did not accept the Kerberos ticket obtained for " + key);
      return {true, name, std::nullopt};
    } else {
      // The KDC is asked without the lock: it may take the realm's time-outs.
      lock.unlock();
      auto obtained = std::make_unique<kerberos::PrivateCache>();
      kerberos::PrivateCache::Failure failure = kerberos::PrivateCache::Failure::None;
      const std::string problem = obtained->Obtain(principal, credentials.password, &failure);
      lock.lock();
      if (problem.empty()) {
        const std::string name = obtained->Name();
        tickets_[key] = std::move(obtained);
        lock.unlock();
        Note(host, "it did not accept the Kerberos ticket obtained for " + key);
        return {true, name, std::nullopt};
      }
      if (failure == kerberos::PrivateCache::Failure::NoCache) {
        // The password is right, and only the keyring is missing: the SMB client library gets a
        // ticket of its own for the principal, in its own memory.
        lock.unlock();
        Note(host, "it did not accept the Kerberos ticket of " + key);
        return {true, {}, Credentials{principal.user, principal.realm, SecretText(credentials.password.View())}};
      }
      reason = failure == kerberos::PrivateCache::Failure::Unreachable
                   ? "no Kerberos ticket could be had for " + key + ": " + problem
                   : "the domain refused the password of " + key + ": " + problem;
      // Asked once: every later connection of the run goes the same way without the KDC.
      refusedPasswords_[key] = reason;
    }
  }
  // Without a ticket the password goes to the server as it was given: NTLM, where the server
  // allows it (a server outside the realm, with an account of its own, may). A server of no realm
  // is an ordinary one, whose refusal needs no word about Kerberos.
  const std::string user = credentials.domain.empty() ? credentials.user : credentials.domain + "\\" + credentials.user;
  Note(host, reason.empty() ? std::string() : "NTLM was refused for the password of " + user + " (" + reason + ")");
  return {false, {}, Credentials{credentials.user, credentials.domain, SecretText(credentials.password.View())}};
}

}  // namespace platform::smb
