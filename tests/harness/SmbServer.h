// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "harness/SmbProcess.h"
#include "support/TempDir.h"

// Real Samba servers for tests: each runs in its own temporary directory with its own smb.conf,
// never reads the system's configuration, and is stopped by its PID when its object goes, also
// when the test fails. Everything here needs root (addresses on lo, nftables, smbd on 445).
namespace smbtest {

// True when a TCP connection to address:port is accepted within the bound.
bool CanConnect(const std::string& address, int port, std::chrono::milliseconds bound);

// One address 127.0.0.N/32 on lo, claimed for this object alone: an address that already exists
// (another test's, another program's) is skipped, so concurrent test runs do not collide. With
// nothing listening on it, a connection to it is refused.
class LoopbackAddress {
 public:
  LoopbackAddress();
  ~LoopbackAddress();
  LoopbackAddress(const LoopbackAddress&) = delete;
  LoopbackAddress& operator=(const LoopbackAddress&) = delete;

  // Empty when no address could be claimed.
  const std::string& Address() const { return address_; }

 private:
  std::string address_;
};

// A claimed loopback address whose incoming packets are dropped by an nftables table of this
// object's own: a connection attempt to it is never answered.
class SilentAddress {
 public:
  SilentAddress();
  ~SilentAddress();
  SilentAddress(const SilentAddress&) = delete;
  SilentAddress& operator=(const SilentAddress&) = delete;

  bool Ready() const { return !table_.empty(); }
  const std::string& Address() const { return address_.Address(); }

 private:
  LoopbackAddress address_;
  std::string table_;
};

// A claimed loopback address where port 445 accepts connections (the kernel completes them) and
// nothing ever answers: a server that hangs after the connect.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  bool Ready() const { return socket_ >= 0; }
  const std::string& Address() const { return address_.Address(); }

 private:
  LoopbackAddress address_;
  int socket_ = -1;
};

// Files for shares, with their parent directories; readable by the guest account.
void WriteFile(const std::string& path, const std::string& content);
void MakeDirectories(const std::string& path);

enum class ShareAccess { Guest, AliceOnly };

struct ShareDefinition {
  std::string name;
  ShareAccess access = ShareAccess::Guest;
  // A print queue rather than a disk (its directory is the spool).
  bool printer = false;
};

// One smbd on a claimed loopback address, port 445, with guest shares and shares that only the
// user alice (an nss_wrapper user with a Samba password) may enter. Each share's files live in
// ShareDirectory(name), which the test fills.
class SmbServer {
 public:
  explicit SmbServer(std::vector<ShareDefinition> shares);
  ~SmbServer();
  SmbServer(const SmbServer&) = delete;
  SmbServer& operator=(const SmbServer&) = delete;

  // Starts smbd and waits until it accepts connections and has answered one share listing.
  bool Start(std::string& error);
  void Stop();

  const std::string& Address() const { return address_.Address(); }
  std::string ShareDirectory(const std::string& share) const;
  // \\ADDRESS\SHARE
  std::string Unc(const std::string& share) const;
  static constexpr const char* kAlicePassword = "alice-test-password";
  // The logins of the user that smbd refused since it started, as its authentication audit
  // says: what a domain counts towards locking the account.
  size_t RefusedLogins(const std::string& user) const;

 private:
  void WriteConfiguration();

  std::vector<ShareDefinition> shares_;
  LoopbackAddress address_;
  TempDir directory_;
  pid_t smbd_ = -1;
};

// A HOME for the libsmbclient of this process: .smb/smb.conf that resolves names through
// lmhosts only and turns NetBIOS off, so that nothing is broadcast on a real interface or sent
// to DNS, and keeps the library's caches in the temporary directory. Must exist before the process creates its first libsmbclient context,
// which reads the configuration once.
class SmbClientHome {
 public:
  // globalLines replace the default name resolution lines (for a test network in namespaces).
  explicit SmbClientHome(const std::string& globalLines = kLoopbackOnly);
  static constexpr const char* kLoopbackOnly =
      "  name resolve order = lmhosts\n  disable netbios = yes\n";
  ~SmbClientHome();
  SmbClientHome(const SmbClientHome&) = delete;
  SmbClientHome& operator=(const SmbClientHome&) = delete;

  const std::string& Path() const { return directory_.Path(); }

 private:
  TempDir directory_;
  std::string previousHome_;
  bool hadHome_ = false;
};

}  // namespace smbtest
