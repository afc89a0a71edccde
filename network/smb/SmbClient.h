// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct _SMBCCTX;

namespace platform::smb {
class KerberosLogon;
struct Logon;
}

// The one owner of libsmbclient in the process: its context, and the lock that every call into
// the library takes, since the library is not safe from two threads even with a context each.
// Results are errno values, 0 for success. It knows nothing of UNC paths or of the program's
// codes; the backend above it does.
//
// Browsing runs in a program of its own (the browse program, installed beside the helper): it
// needs SMB1 (NT1) at both ends, and the library's protocol settings are process-wide, so the
// parent keeps SMB2/3 for everything else. The child also makes the browse bounded as a whole: it
// is killed when it outlives its deadline.
namespace platform::smb {

struct DirectoryEntry {
  unsigned type = 0;  // SMBC_WORKGROUP, SMBC_SERVER, SMBC_FILE_SHARE, ... SMBC_LINK
  std::string name;
  std::string comment;
};

enum class Visit { Continue, Stop };

class SmbClient {
 public:
  // Every connection is opened as the logons decide for its server (a Kerberos ticket, a
  // password, the guest); without them every connection goes as the guest.
  explicit SmbClient(std::chrono::milliseconds requestTimeout, KerberosLogon* logons = nullptr);
  ~SmbClient();
  SmbClient(const SmbClient&) = delete;
  SmbClient& operator=(const SmbClient&) = delete;

  // Empty when the context could be made, else why not.
  const std::string& InitializationError() const { return initializationError_; }

  int Stat(const std::string& url);

  // Hands every entry of the directory (or share list) to the visitor until it says Stop.
  int ListDirectory(const std::string& url,
                    const std::function<Visit(const DirectoryEntry&)>& visitor);

  // Logs in afresh at the server (smb://HOST/) and its IPC share as the logons decide for it,
  // reading the share list and keeping nothing: 0 when the server let the login in.
  int LogIn(const std::string& serverUrl);

  // Lists smb:// (workgroups) or smb://WORKGROUP (its servers) over SMB1 in the browse program,
  // which is killed after the bound; ETIMEDOUT then, EIO when it ended without a whole list.
  int Browse(const std::string& url, std::chrono::milliseconds bound,
             std::vector<DirectoryEntry>& entries);

  // A list of BrowseAll: the place of its URL, the browse's errno and what it listed.
  using BrowseListed = std::function<void(size_t place, int error, std::vector<DirectoryEntry>& entries)>;
  // Browse for every URL at once, in one run of the browse program: each list is handed to
  // `listed` as soon as it is complete (a servers browse takes a tenth of the workgroup list's
  // time), on the calling thread. Every URL is handed over exactly once; those without a list
  // when the program ended or the bound passed last, as Browse fails them.
  void BrowseAll(const std::vector<std::string>& urls, std::chrono::milliseconds bound,
                 const BrowseListed& listed);

  // The browse program's own work: the same listing over SMB1 in this process, which must be one
  // that makes no other libsmbclient call, since it switches the library's protocols.
  static int BrowseHere(const std::string& url, std::chrono::milliseconds requestTimeout,
                        std::vector<DirectoryEntry>& entries);

 private:
  // The library keeps a connection for every server and share it has met, until the context
  // goes: a search that visits thousands of shares would hold a socket for each (and the server
  // an smbd for each). The cached connections are released when a call turns to another server,
  // and when more shares of one server are open than kMaximumOpenShares.
  void ReleaseConnectionsBefore(const std::string& url);
  // Points the library at what the logons decide for the URL's server, before the call.
  void PrepareLogon(const std::string& url);
  void ApplyLogon();
  // Runs the call, and once more with a password where the server refused the user's ticket and
  // the logons hold one for the share.
  int WithLogon(const std::string& url, const std::function<int()>& call);

  static constexpr size_t kMaximumOpenShares = 8;

  // One for the whole process: two contexts are no safer than one.
  static std::mutex mutex_;
  _SMBCCTX* context_ = nullptr;
  KerberosLogon* logons_ = nullptr;
  // What the library's credential callback hands out during the call in progress.
  std::unique_ptr<Logon> current_;
  std::chrono::milliseconds requestTimeout_;
  std::string initializationError_;
  std::string browseProgram_;
  std::string currentHost_;
  std::set<std::string> openShares_;
};

}  // namespace platform::smb
