// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/smb/SmbClient.h"

#include <fcntl.h>
#include <libsmbclient.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/Deadline.h"

#include "host/Descriptor.h"
#include "platform/ErrnoMapping.h"
#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "host/ProgramLocation.h"
#include "host/SpawnProgram.h"
#include "network/smb/BrowseRecords.h"
#include "network/smb/KerberosLogon.h"

#ifndef TOLLVANE_INSTALLED_BROWSE
#define TOLLVANE_INSTALLED_BROWSE "/usr/libexec/tollvane/tollvane-netbios-browse"
#endif

namespace platform::smb {
namespace {

// A listing longer than this is cut: no share or directory that a proof needs is that long,
// and a server that never ends its listing must not hold the lock for ever.
constexpr size_t kMaximumEntries = 1'000'000;
constexpr const char* kBrowseProgram = "tollvane-netbios-browse";

// The library's diagnostics go nowhere: they may name users and servers, and the program's own
// logs say what the user needs.
void DropLibraryLog(void*, int, const char*) {}

void CopyField(std::string_view text, char* field, int length) {
  if (field == nullptr || length <= 0) return;
  const size_t count = std::min(text.size(), static_cast<size_t>(length) - 1);
  std::memcpy(field, text.data(), count);
  field[count] = '\0';
}

// The password that the logon of the call decided on, or else the user name and workgroup from
// the Samba client configuration as the library read it with no password: the server maps the
// user to its guest account, the library falls back to an anonymous session, or Kerberos goes
// with the ticket alone (a password here would make the library get a ticket of its own for it).
// A password is never logged or written anywhere from here.
void SupplyCredentials(SMBCCTX* context, const char* server, const char* /*share*/, char* workgroup,
                       int workgroupLength, char* user, int userLength, char* password,
                       int passwordLength) {
  if (password != nullptr && passwordLength > 0) password[0] = '\0';
  const auto* logon = static_cast<const Logon*>(smbc_getOptionUserData(context));
  if (logon == nullptr || server == nullptr || !logon->password) return;
  const Credentials* found = &*logon->password;
  if (static_cast<size_t>(passwordLength) <= found->password.Size()) return;
  CopyField(found->user, user, userLength);
  if (!found->domain.empty()) CopyField(found->domain, workgroup, workgroupLength);
  CopyField(found->password.View(), password, passwordLength);
}

SMBCCTX* NewContext(std::chrono::milliseconds requestTimeout, bool browseOverSmb1, Logon* logon,
                    std::string& error) {
  SMBCCTX* context = smbc_new_context();
  if (context == nullptr) {
    error = "libsmbclient could not make a context: " + ErrorText(ErrorFromErrno(errno, ERROR_UNEXP_NET_ERR));
    return nullptr;
  }
  smbc_setDebug(context, 0);
  smbc_setLogCallback(context, nullptr, DropLibraryLog);
  smbc_setTimeout(context, static_cast<int>(requestTimeout.count()));
  smbc_setOptionUserData(context, logon);
  smbc_setFunctionAuthDataWithContext(context, SupplyCredentials);
  // Kerberos is switched on call by call, where the logon found a ticket for the server.
  smbc_setOptionUseKerberos(context, false);
  smbc_setOptionFallbackAfterKerberos(context, true);
  smbc_setOptionUseCCache(context, true);
  if (smbc_init_context(context) == nullptr) {
    error = "libsmbclient could not start: " + ErrorText(ErrorFromErrno(errno, ERROR_UNEXP_NET_ERR));
    smbc_free_context(context, 1);
    return nullptr;
  }
  if (browseOverSmb1) smbc_setOptionProtocols(context, "NT1", "NT1");
  return context;
}

int ListWith(SMBCCTX* context, const std::string& url, size_t limit,
             const std::function<Visit(const DirectoryEntry&)>& visitor) {
  SMBCFILE* directory = smbc_getFunctionOpendir(context)(context, url.c_str());
  if (directory == nullptr) return errno != 0 ? errno : EIO;
  size_t count = 0;
  for (const smbc_dirent* entry; count < limit &&
                                 (entry = smbc_getFunctionReaddir(context)(context, directory)) != nullptr;
       ++count) {
    DirectoryEntry item;
    item.type = entry->smbc_type;
    item.name.assign(entry->name, ::strnlen(entry->name, entry->namelen + 1));
    if (entry->comment != nullptr) item.comment.assign(entry->comment, entry->commentlen);
    if (visitor(item) == Visit::Stop) break;
  }
  smbc_getFunctionClosedir(context)(context, directory);
  return 0;
}

// The host and the share of smb://HOST/SHARE/...; both empty for anything else.
void HostAndShare(const std::string& url, std::string& host, std::string& share) {
  constexpr std::string_view kScheme = "smb://";
  host.clear();
  share.clear();
  if (url.compare(0, kScheme.size(), kScheme) != 0) return;
  const size_t hostEnd = url.find('/', kScheme.size());
  host = url.substr(kScheme.size(), hostEnd == std::string::npos ? std::string::npos : hostEnd - kScheme.size());
  if (hostEnd == std::string::npos) return;
  const size_t shareEnd = url.find('/', hostEnd + 1);
  share = url.substr(hostEnd + 1, shareEnd == std::string::npos ? std::string::npos : shareEnd - hostEnd - 1);
}

}  // namespace

std::mutex SmbClient::mutex_;

SmbClient::SmbClient(std::chrono::milliseconds requestTimeout, KerberosLogon* logons)
    : logons_(logons), current_(std::make_unique<Logon>()), requestTimeout_(requestTimeout) {
  // The library reads the cache's name from KRB5CCNAME alone, not from krb5.conf. Set here, while
  // the process has one thread: later changes replace the value in place.
  if (logons_ != nullptr) {
    const std::string cache = logons_->DefaultCacheName();
    if (!cache.empty()) ::setenv("KRB5CCNAME", cache.c_str(), 1);
  }
  context_ = NewContext(requestTimeout, false, logons_ != nullptr ? current_.get() : nullptr,
                        initializationError_);
  browseProgram_ = host::FindCompanionProgram(kBrowseProgram, {}, TOLLVANE_INSTALLED_BROWSE);
  if (browseProgram_.empty() && initializationError_.empty())
    initializationError_ = std::string("the NetBIOS browse program ") + kBrowseProgram +
                           " is not installed beside this program";
}

SmbClient::~SmbClient() {
  std::lock_guard lock(mutex_);
  if (context_ != nullptr) smbc_free_context(context_, 1);
}

void SmbClient::ReleaseConnectionsBefore(const std::string& url) {
  std::string host;
  std::string share;
  HostAndShare(url, host, share);
  const bool otherServer = host != currentHost_;
  const bool newShare = !share.empty() && openShares_.count(share) == 0;
  if (otherServer || (newShare && openShares_.size() >= kMaximumOpenShares)) {
    // Only connections without an open file or directory go; every call here has closed its own.
    smbc_getFunctionPurgeCachedServers(context_)(context_);
    openShares_.clear();
    currentHost_ = host;
  }
  if (!share.empty()) openShares_.insert(share);
}

void SmbClient::PrepareLogon(const std::string& url) {
  if (logons_ == nullptr) return;
  std::string host;
  std::string share;
  HostAndShare(url, host, share);
  *current_ = logons_->For(host, share);
  ApplyLogon();
}

int SmbClient::WithLogon(const std::string& url, const std::function<int()>& call) {
  PrepareLogon(url);
  int result = call();
  if ((result == EACCES || result == EPERM) && logons_ != nullptr && current_->kerberos) {
    std::string host;
    std::string share;
    HostAndShare(url, host, share);
    if (std::optional<Logon> second = logons_->Instead(host, share)) {
      *current_ = std::move(*second);
      ApplyLogon();
      result = call();
    }
  }
  current_->password.reset();
  return result;
}

void SmbClient::ApplyLogon() {
  smbc_setOptionUseKerberos(context_, current_->kerberos);
  // The library takes the cache from the environment when it opens a connection.
  const char* named = std::getenv("KRB5CCNAME");
  if (current_->kerberos && !current_->cache.empty() && (named == nullptr || current_->cache != named))
    ::setenv("KRB5CCNAME", current_->cache.c_str(), 1);
}

int SmbClient::Stat(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (context_ == nullptr) return ENODEV;
  ReleaseConnectionsBefore(url);
  return WithLogon(url, [&] {
    struct stat status {};
    return smbc_getFunctionStat(context_)(context_, url.c_str(), &status) == 0 ? 0 : errno != 0 ? errno : EIO;
  });
}

int SmbClient::ListDirectory(const std::string& url,
                             const std::function<Visit(const DirectoryEntry&)>& visitor) {
  std::lock_guard lock(mutex_);
  if (context_ == nullptr) return ENODEV;
  ReleaseConnectionsBefore(url);
  return WithLogon(url, [&] { return ListWith(context_, url, kMaximumEntries, visitor); });
}

int SmbClient::LogIn(const std::string& serverUrl) {
  std::lock_guard lock(mutex_);
  if (context_ == nullptr) return ENODEV;
  // A cached connection would answer without a login.
  smbc_getFunctionPurgeCachedServers(context_)(context_);
  openShares_.clear();
  currentHost_.clear();
  PrepareLogon(serverUrl);
  if (logons_ != nullptr && current_->kerberos && !current_->password) {
    // The user's ticket goes first everywhere, and a password only where the ticket was refused:
    // the password alone is what is logged in with here.
    std::string host;
    std::string share;
    HostAndShare(serverUrl, host, share);
    std::optional<Logon> second = logons_->Instead(host, share);
    if (!second) return EINVAL;
    *current_ = std::move(*second);
    ApplyLogon();
  }
  // A refused login fails the call here instead of going on anonymously, which the IPC share
  // would let in: the refusal is what this call is for.
  smbc_setOptionNoAutoAnonymousLogin(context_, true);
  const int result = ListWith(context_, serverUrl, 0, [](const DirectoryEntry&) { return Visit::Stop; });
  smbc_setOptionNoAutoAnonymousLogin(context_, false);
  current_->password.reset();
  return result;
}

int SmbClient::BrowseHere(const std::string& url, std::chrono::milliseconds requestTimeout,
                          std::vector<DirectoryEntry>& entries) {
  std::string error;
  SMBCCTX* context = NewContext(requestTimeout, true, nullptr, error);
  if (context == nullptr) return errno != 0 ? errno : EIO;
  const int result = ListWith(context, url, kMaximumBrowseEntries, [&](const DirectoryEntry& entry) {
    entries.push_back(entry);
    return Visit::Continue;
  });
  smbc_free_context(context, 1);
  return result;
}

int SmbClient::Browse(const std::string& url, std::chrono::milliseconds bound,
                      std::vector<DirectoryEntry>& entries) {
  int result = EIO;
  BrowseAll({url}, bound, [&](size_t, int error, std::vector<DirectoryEntry>& listed) {
    result = error;
    entries = std::move(listed);
  });
  return result;
}

void SmbClient::BrowseAll(const std::vector<std::string>& urls, std::chrono::milliseconds bound,
                          const BrowseListed& listed) {
  if (urls.size() > kMaximumBrowseUrls) {
    for (size_t first = 0; first < urls.size(); first += kMaximumBrowseUrls) {
      const size_t end = std::min(urls.size(), first + kMaximumBrowseUrls);
      BrowseAll({urls.begin() + static_cast<std::ptrdiff_t>(first), urls.begin() + static_cast<std::ptrdiff_t>(end)},
                bound, [&](size_t place, int error, std::vector<DirectoryEntry>& entries) {
                  listed(first + place, error, entries);
                });
    }
    return;
  }
  std::vector<bool> handed(urls.size(), false);
  const auto failRest = [&](int error) {
    for (size_t place = 0; place < urls.size(); ++place) {
      if (handed[place]) continue;
      handed[place] = true;
      std::vector<DirectoryEntry> none;
      listed(place, error, none);
    }
  };
  if (urls.empty()) return;
  // The browse runs in a program of its own: a fork of this threaded process could not run
  // libsmbclient, whose state another thread may hold halfway, nor even allocate.
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return failRest(errno);
  host::Descriptor reading(output[0]);
  std::vector<std::string> arguments{std::to_string(requestTimeout_.count())};
  arguments.insert(arguments.end(), urls.begin(), urls.end());
  pid_t child = 0;
  const int spawned = host::SpawnProgram(browseProgram_, arguments, {{output[1], STDOUT_FILENO}}, child);
  ::close(output[1]);
  if (spawned != 0) return failRest(spawned);

  std::string bytes;
  const Deadline deadline = Deadline::After(bound);
  bool ended = false;
  bool broken = false;
  // A child that writes more than its browse lists can hold is not one: it is stopped as one
  // that outlived its bound would be.
  while (!broken && bytes.size() <= kMaximumBrowseBytes + 8) {
    pollfd ready{reading.Get(), POLLIN, 0};
    if (!PollUntil({&ready, 1}, deadline)) break;
    char buffer[8192];
    const ssize_t count = ::read(reading.Get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ended = true;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(count));
    uint32_t place = 0;
    std::string records;
    for (BrowseListRead read; (read = TakeBrowseList(bytes, urls.size(), place, records)) !=
                              BrowseListRead::Incomplete;) {
      if (read == BrowseListRead::Broken || handed[place]) {
        broken = true;
        break;
      }
      handed[place] = true;
      std::vector<DirectoryEntry> entries;
      const int error = DecodeBrowseRecords(records, entries);
      listed(place, error, entries);
    }
  }
  reading.Close();
  if (!ended) ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  // A child that died before it finished a list leaves it without its end: EIO.
  failRest(ended || broken ? EIO : bytes.size() > kMaximumBrowseBytes ? EIO : ETIMEDOUT);
}

}  // namespace platform::smb
