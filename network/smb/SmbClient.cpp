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

#include "host/Descriptor.h"
#include "network/smb/KerberosLogon.h"

namespace platform::smb {
namespace {

using Clock = std::chrono::steady_clock;

// A listing longer than this is cut: no share or directory that a proof needs is that long,
// and a server that never ends its listing must not hold the lock for ever.
constexpr size_t kMaximumEntries = 1'000'000;
constexpr size_t kMaximumBrowseEntries = 10'000;
constexpr uint32_t kEndRecord = 0;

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
    error = std::string("libsmbclient could not make a context: ") + std::strerror(errno);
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
    error = std::string("libsmbclient could not start: ") + std::strerror(errno);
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

void AppendNumber(std::string& out, uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendText(std::string& out, const std::string& text) {
  AppendNumber(out, static_cast<uint32_t>(text.size()));
  out += text;
}

bool WriteAll(int descriptor, const std::string& bytes) {
  return host::WriteAll(descriptor, bytes.data(), bytes.size()) == 0;
}

// Records: type (never kEndRecord), name, comment; then kEndRecord and the errno of the browse.
[[noreturn]] void BrowseInChild(int output, const std::string& url,
                                std::chrono::milliseconds requestTimeout) {
  std::string error;
  SMBCCTX* context = NewContext(requestTimeout, true, nullptr, error);
  std::string records;
  int result = EIO;
  if (context != nullptr) {
    result = ListWith(context, url, kMaximumBrowseEntries, [&](const DirectoryEntry& entry) {
      if (entry.type == kEndRecord) return Visit::Continue;
      AppendNumber(records, entry.type);
      AppendText(records, entry.name);
      AppendText(records, entry.comment);
      return Visit::Continue;
    });
  }
  AppendNumber(records, kEndRecord);
  AppendNumber(records, static_cast<uint32_t>(result));
  WriteAll(output, records);
  // No destructors, no atexit handlers: they belong to the parent's state.
  ::_exit(0);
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

bool ReadNumber(const std::string& bytes, size_t& offset, uint32_t& value) {
  if (bytes.size() - offset < sizeof value) return false;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  offset += sizeof value;
  return true;
}

bool ReadText(const std::string& bytes, size_t& offset, std::string& text) {
  uint32_t length = 0;
  if (!ReadNumber(bytes, offset, length) || bytes.size() - offset < length) return false;
  text.assign(bytes, offset, length);
  offset += length;
  return true;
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

int SmbClient::Browse(const std::string& url, std::chrono::milliseconds bound,
                      std::vector<DirectoryEntry>& entries) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return errno;
  pid_t child;
  {
    // The child inherits the library's state as this moment leaves it: no call may be halfway.
    std::lock_guard lock(mutex_);
    child = ::fork();
    if (child == 0) {
      ::close(pipe[0]);
      BrowseInChild(pipe[1], url, requestTimeout_);
    }
  }
  ::close(pipe[1]);
  if (child < 0) {
    const int error = errno;
    ::close(pipe[0]);
    return error;
  }
  std::string bytes;
  const auto deadline = Clock::now() + bound;
  bool timedOut = false;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd reading{pipe[0], POLLIN, 0};
    const int ready = ::poll(&reading, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[8192];
    const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(pipe[0]);
  if (timedOut) ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return ETIMEDOUT;

  size_t offset = 0;
  while (true) {
    uint32_t type = 0;
    if (!ReadNumber(bytes, offset, type)) return EIO;  // the child died before it finished
    if (type == kEndRecord) {
      uint32_t result = 0;
      if (!ReadNumber(bytes, offset, result)) return EIO;
      return static_cast<int>(result);
    }
    DirectoryEntry entry;
    entry.type = type;
    if (!ReadText(bytes, offset, entry.name) || !ReadText(bytes, offset, entry.comment)) return EIO;
    entries.push_back(std::move(entry));
  }
}

}  // namespace platform::smb
