// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Credentials.h"
#include "network/credentials/CredentialStore.h"
#include "network/kerberos/Kerberos.h"

// How each connection to a server is opened, decided before libsmbclient is asked:
//  1. a valid ticket in the user's cache (any type, found as libkrb5 finds it) for a server of
//     its realm, called by name: Kerberos with that cache, and no password, so that neither the
//     keyring's nor a typed one can replace it;
//  2. else a password that the user typed or the keyring holds, for a server in a realm: a
//     ticket for it from the realm's KDC, in a cache private to this process, and Kerberos with
//     that; where no KDC of the realm can be reached, the password goes to the server as it was
//     given (NTLM, where the server allows it);
//  3. else the guest.
// A server given by address cannot be reached with Kerberos: a password still goes over NTLM.
// For a server that refused the connection, Reason says in words what Kerberos lacked.
namespace platform::smb {

struct Logon {
  bool kerberos = false;
  std::string cache;  // the credential cache libsmbclient uses (KRB5CCNAME)
  std::optional<Credentials> password;  // handed to libsmbclient, for NTLM
};

class KerberosLogon {
 public:
  explicit KerberosLogon(CredentialStore& store);
  KerberosLogon(const KerberosLogon&) = delete;
  KerberosLogon& operator=(const KerberosLogon&) = delete;

  // The default cache's full name, for KRB5CCNAME before the library starts: the SMB client
  // library reads only that variable, not krb5.conf's default_ccache_name.
  std::string DefaultCacheName() const;

  // For a connection to host (a name or an address) for a share of it.
  Logon For(const std::string& host, const std::string& share);

  // After the server refused the connection that For decided on: a second try with a password,
  // where the first went with the user's ticket and the keyring or the user holds a password for
  // the share (a server in the realm's DNS domain that is not joined to it, with accounts of its
  // own). The ticket came first; the password never went in its place.
  std::optional<Logon> Instead(const std::string& host, const std::string& share);

  // Why Kerberos did not open the server, for the line that its refusal leaves in ERROR.log;
  // empty where Kerberos was not the matter (a server of no realm, refused with a password).
  std::string Reason(const std::string& host) const;

  // Tickets obtained from passwords are obtained again: the user gave other credentials, or a
  // new search reads the keyring anew.
  void Forget();

 private:
  Logon WithPassword(const std::string& host, const Credentials& credentials);
  void Note(const std::string& host, std::string reason);

  CredentialStore& store_;
  mutable std::mutex mutex_;
  // By principal: a ticket obtained for it, or why none could be had (the KDC refused the
  // password, or no KDC of the realm answered).
  std::map<std::string, std::unique_ptr<kerberos::PrivateCache>> tickets_;
  std::map<std::string, std::string> refusedPasswords_;
  std::map<std::string, std::string> reasons_;
  // Hosts whose last connection went with the user's ticket.
  std::map<std::string, bool> withTicket_;
};

}  // namespace platform::smb
