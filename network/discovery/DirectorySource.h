// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "network/discovery/ServerSource.h"

// The directory of the user's Active Directory domain as a source of servers: its domain
// controllers from DNS (SRV _ldap._tcp.dc._msdcs.REALM), then over LDAP the naming context from
// the rootDSE and, bound with the user's Kerberos ticket (SASL GSSAPI), every computer's
// dNSHostName and every published shared folder's uNCName, page by page. Computers are named
// by their DNS names, never by address: Kerberos needs the name. Asked only for a realm that the
// caller knows the user holds a ticket for; it neither asks for nor sends a password. Every
// step is bounded, and what the directory answers is checked like any reply from the network.
namespace platform::discovery {

struct DirectoryOptions {
  // The realm of the user's ticket; empty: the source is not asked.
  std::string realm;
  // Why there is no realm, for the report ("no Kerberos ticket").
  std::string notAskedReason = "no Kerberos ticket";
  // The DNS query, the connection and each LDAP operation, each on its own.
  int timeoutMilliseconds = 2000;
  // The whole source, from the DNS query to the last page.
  int boundMilliseconds = 5000;
  int pageSize = 500;
  // Entries read at most, computers and folders each: a domain larger than this is searched in part.
  size_t maximumEntries = 10000;
  // Domain controllers tried, in the order the SRV records give.
  size_t maximumControllers = 3;
};

class DirectorySource : public ServerSource {
 public:
  explicit DirectorySource(DirectoryOptions options) : options_(std::move(options)) {}
  SourceAnswer Ask() override;

 private:
  DirectoryOptions options_;
};

}  // namespace platform::discovery
