// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "base/SecretText.h"

// The user's Kerberos credentials as libkrb5 sees them, where the SMB client runs (the network
// helper; never the dialog's process). It finds the credential cache the way every Kerberos
// program of the desktop finds it, says whether it holds a ticket-granting ticket that is still
// valid, maps what the user typed for a domain to a realm, and turns a typed password into a
// ticket in a cache that only this process can read. It knows nothing of SMB.
namespace platform::kerberos {

enum class TicketState {
  None,     // no cache, or a cache without a ticket-granting ticket of its principal's realm
  Expired,  // its ticket-granting ticket has expired
  Valid,
};

struct CacheReport {
  // The cache's full name (TYPE:RESIDUAL) as libkrb5 resolved it, with the subsidiary of a
  // collection (DIR::/path/tkt..., KEYRING:persistent:UID:...): the name another Kerberos library
  // in the process can be pointed at.
  std::string name;
  std::string type;  // FILE, DIR, KEYRING, KCM, MEMORY, ...
  TicketState state = TicketState::None;
  std::string principal;  // user@REALM; empty without a cache
  std::string realm;
  std::chrono::system_clock::time_point expires{};  // the ticket-granting ticket's end
};

// The default cache: KRB5CCNAME, else krb5.conf's default_ccache_name, else libkrb5's built-in
// default, whatever its type; for a collection, its primary cache.
CacheReport InspectDefaultCache();

// A Kerberos principal split into its parts.
struct Principal {
  std::string user;
  std::string realm;
  std::string Text() const { return user + "@" + realm; }
};

// The realm that krb5.conf or DNS assigns a server's name (domain_realm, then the DNS domain of
// the name as libkrb5's fallback takes it, then the default realm); empty for an address or when
// nothing names one.
std::string RealmOfHost(const std::string& host);

// The principal for a user name and domain as a password prompt hands them, for a server:
//   "alice@AD.EXAMPLE" (any domain)   -> alice@AD.EXAMPLE
//   domain "ad.example" or "AD.EXAMPLE", or "ad.example\alice"  -> alice@AD.EXAMPLE (a DNS domain
//     is its realm, upper-cased as Active Directory writes realms)
//   domain "ADLAB", "ADLAB\alice", or no domain  -> alice@ the server's realm (RealmOfHost): a
//     NetBIOS domain names no realm of its own, and a server is in its domain's realm
// Empty realm when none could be found (a server by address outside krb5.conf's knowledge).
Principal PrincipalFor(const std::string& user, const std::string& domain, const std::string& host);

// A credential cache that lives in the kernel's keyring of this process only: never on disk,
// unreadable by any other process (also of the same user), gone when the process ends or the
// object goes. The SMB client library of the same process can be pointed at it by Name().
class PrivateCache {
 public:
  PrivateCache();
  ~PrivateCache();
  PrivateCache(const PrivateCache&) = delete;
  PrivateCache& operator=(const PrivateCache&) = delete;

  enum class Failure {
    None,
    Unreachable,  // no KDC of the realm could be found or reached: the password was never judged
    Refused,      // the KDC refused the principal or the password
    NoCache,      // a ticket was had, but the process's keyring could not keep it (a sandbox)
  };

  // Asks the realm's KDC for a ticket-granting ticket with the password and keeps it in this
  // cache, replacing what it held. Empty on success, else libkrb5's reason in words, and what
  // failed in *failure. The password is held by nothing here afterwards.
  std::string Obtain(const Principal& principal, const SecretText& password, Failure* failure = nullptr);

  const std::string& Name() const { return name_; }
  const Principal& Holder() const { return holder_; }
  bool HoldsTicket() const { return !holder_.user.empty(); }

 private:
  std::string name_;
  Principal holder_;
};

}  // namespace platform::kerberos
