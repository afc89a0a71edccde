// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/smb/SmbBackend.h"

#include <libsmbclient.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/AsciiCase.h"
#include "platform/ErrnoMapping.h"
#include "platform/Errors.h"
#include "platform/Wildcard.h"
#include "base/TextConversion.h"
#include "platform/UncPath.h"
#include "network/smb/SmbUrl.h"

namespace platform::smb {
namespace {

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool IsShare(unsigned type) {
  return type == SMBC_FILE_SHARE || type == SMBC_PRINTER_SHARE || type == SMBC_COMMS_SHARE ||
         type == SMBC_IPC_SHARE;
}

bool IsDirectoryEntry(unsigned type) {
  return type == SMBC_DIR || type == SMBC_FILE || type == SMBC_LINK;
}

CallStatus Status(uint32_t result) { return {result, result, std::nullopt}; }

// The server refused the login or the share refused the account.
bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

// The share's saved password, the guest and the server's saved password: a call is never made
// more often.
constexpr int kMaximumAttempts = 3;

// Below a printer share a file is never found, whoever asks: saying so rather than "access
// denied" keeps a proof there from asking the user for a password.
uint32_t BelowNonDiskShare(int below, bool wildcard) {
  if (below == EACCES) return ERROR_BAD_DEV_TYPE;
  return wildcard && below == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(below, ERROR_BAD_NETPATH);
}

}  // namespace

SmbBackend::SmbBackend(gate::SmbOptions options, std::unique_ptr<gate::HostReachability> reachability)
    : options_(options),
      settings_(gate::ReadSambaClientSettings()),
      browseBound_(options.nameLookupTimeoutMilliseconds + options.connectTimeoutMilliseconds +
                   options.requestTimeoutMilliseconds),
      gate_(reachability ? std::move(reachability)
                        : std::make_unique<gate::HostGate>(gate::GateOptions(options), settings_)),
      client_(std::chrono::milliseconds(options.requestTimeoutMilliseconds), &logons_),
      netbios_(client_, browseBound_) {}

std::string SmbBackend::TargetFor(const std::string& server, const std::string& address) {
  const std::string& target = address.empty() ? server : address;
  credentials_.NoteHost(target, server);
  return target;
}

uint32_t SmbBackend::Answer(int error) {
  return error == 0 ? ERROR_SUCCESS : ErrorFromErrno(error, ERROR_BAD_NETPATH);
}

void SmbBackend::VerifySavedPasswords(const std::string& server, const std::string& target,
                                      const std::string& share) {
  for (int attempt = 0; attempt < kMaximumAttempts && credentials_.BeginVerification(target, share);
       ++attempt) {
    const int error = client_.LogIn(NameUrl(target) + "/");
    credentials_.EndVerification(server, error == 0       ? CredentialStore::Verdict::Accepted
                                         : IsRefusal(error) ? CredentialStore::Verdict::Refused
                                                            : CredentialStore::Verdict::Unknown);
  }
}

int SmbBackend::WithCredentials(const std::string& server, const std::string& target,
                                const std::string& share, const std::function<int()>& call,
                                const std::function<bool()>& refusedForItsKind) {
  int error = 0;
  for (int attempt = 0; attempt < kMaximumAttempts; ++attempt) {
    VerifySavedPasswords(server, target, share);
    error = call();
    // A missing file is an answer of a server that took the login.
    if (error == 0 || error == ENOENT) credentials_.Accepted(server, target, share);
    if (!IsRefusal(error)) return error;
    if (attempt == 0 && refusedForItsKind && refusedForItsKind()) return error;
    if (!credentials_.Refused(server, target, share, logons_.Reason(target))) return error;
  }
  return error;
}

uint32_t SmbBackend::CheckHost(const std::string& host, std::string* address) {
  const uint32_t verdict = gate_->Check(host, address);
  if (verdict != ERROR_BAD_NETPATH || options_.discovery != gate::ServerDiscovery::LocalLink)
    return verdict;
  {
    // One discovery window at most every half minute: a mistyped name must not cost it on
    // every proof, and what discovery learned stays with the gate meanwhile.
    std::lock_guard lock(discoveredMutex_);
    if (discoveredOnce_ &&
        std::chrono::steady_clock::now() - lastDiscovery_ < std::chrono::seconds(30))
      return verdict;
  }
  Adopt(AskDiscovery());
  return gate_->Check(host, address);
}

uint32_t SmbBackend::ListShares(const std::string& server, std::vector<DirectoryEntry>& shares) {
  const std::string host(ServerOfName(server));
  if (host.empty()) return ERROR_BAD_NETPATH;
  std::string address;
  if (const uint32_t unreachable = CheckHost(host, &address)) return unreachable;
  // Asked by its NetBIOS name, libsmbclient first looks for a workgroup of that name, which
  // costs two broadcast time-outs per server; the address that the gate found spares them.
  const std::string target = TargetFor(host, address);
  const auto list = [&] {
    shares.clear();
    return client_.ListDirectory(NameUrl(target) + "/", [&](const DirectoryEntry& entry) {
      if (IsShare(entry.type)) shares.push_back(entry);
      return Visit::Continue;
    });
  };
  // The listing is read through the server's IPC share, named by no share.
  const int error = WithCredentials(host, target, "", list);
  if (error == 0) nonDiskShares_.Learn(host, shares);
  return Answer(error);
}

bool SmbBackend::RefusedForItsKind(const std::string& server, const std::string& share) {
  if (!nonDiskShares_.Listed(server)) {
    std::vector<DirectoryEntry> shares;
    ListShares(server, shares);
  }
  return nonDiskShares_.ErrorBelow(server, share) != 0;
}

CallStatus SmbBackend::ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                   ShareBatchNT& batch) {
  std::vector<DirectoryEntry> shares;
  if (const uint32_t error = ListShares(NarrowFromWide(server), shares)) return Status(error);
  // One answer carries every share; a resume handle past the first name continues from there.
  const size_t start = std::min<size_t>(resumeHandle, shares.size());
  for (size_t index = start; index < shares.size(); ++index)
    batch.names.push_back(WideFromNarrow(shares[index].name));
  batch.totalEntries = static_cast<uint32_t>(batch.names.size());
  batch.nextResumeHandle = 0;
  return Status(ERROR_SUCCESS);
}

CallStatus SmbBackend::ShareEnum9x(const std::string& server, ShareBatch9x& batch) {
  std::vector<DirectoryEntry> shares;
  if (const uint32_t error = ListShares(server, shares)) return Status(error);
  for (const DirectoryEntry& share : shares) batch.names.push_back(share.name);
  batch.available = static_cast<uint16_t>(
      std::min<size_t>(shares.size(), std::numeric_limits<uint16_t>::max()));
  return Status(ERROR_SUCCESS);
}

uint32_t SmbBackend::FindFirst(const std::string& uncPattern) {
  // Malformed paths fail before any server is asked, with the codes the simulated network gives.
  UncPath path;
  if (const uint32_t malformed = ParseLookupPath(uncPattern, path)) return malformed;
  // IPC$ carries named pipes on every SMB server and never files, though some servers
  // (impacket's) list it as a disk and serve their working directory there: a marker seen
  // through it would prove a location that no client can use.
  if (EqualIgnoringAsciiCase(path.share, "IPC$")) return ERROR_FILE_NOT_FOUND;
  const std::string& last = path.below.back();
  // Below a printer share (or another IPC share) the server answers as it always does there:
  // it is not asked.
  if (const int below = nonDiskShares_.ErrorBelow(path.server, path.share))
    return BelowNonDiskShare(below, HasWildcard(last));
  std::string address;
  if (const uint32_t unreachable = CheckHost(path.server, &address)) return unreachable;
  const std::string host = TargetFor(path.server, address);

  const size_t count = path.below.size();
  bool matched = false;
  const auto look = [&] {
    if (!HasWildcard(last)) return client_.Stat(PathUrl(host, path, count));
    // The directory's own "." and ".." entries match "*", so an existing empty directory is found.
    matched = false;
    return client_.ListDirectory(PathUrl(host, path, count - 1), [&](const DirectoryEntry& entry) {
      if (IsDirectoryEntry(entry.type) && WildcardMatch(last, entry.name)) matched = true;
      return matched ? Visit::Stop : Visit::Continue;
    });
  };
  // A printer share refuses every file: a share whose kind no listing told yet is found out
  // before a refusal is taken for the account's.
  bool printer = false;
  const int error = WithCredentials(path.server, host, path.share, look, [&] {
    return printer = RefusedForItsKind(path.server, path.share);
  });
  if (printer)
    return BelowNonDiskShare(nonDiskShares_.ErrorBelow(path.server, path.share), HasWildcard(last));
  if (!HasWildcard(last)) return Answer(error);
  if (error == ENOENT) return ERROR_PATH_NOT_FOUND;
  if (error != 0) return Answer(error);
  return matched ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

uint32_t SmbBackend::SupplyCredentials(const std::string& uncPath, const Credentials* credentials) {
  UncPath path;
  if (ParseUncPath(uncPath, path) != ERROR_SUCCESS || path.share.empty()) return ERROR_BAD_NETPATH;
  credentials_.Supply(path.server, path.share, credentials);
  logons_.Forget();
  return ERROR_SUCCESS;
}

uint32_t SmbBackend::RememberCredentials(const std::string& uncPath) {
  UncPath path;
  if (ParseUncPath(uncPath, path) != ERROR_SUCCESS || path.share.empty()) return ERROR_BAD_NETPATH;
  return credentials_.Remember(path.server, path.share).empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

std::vector<std::string> SmbBackend::TakeNotices() { return credentials_.TakeNotices(); }

std::unique_ptr<NetworkBackend> CreateSmbNetwork(std::string& error, gate::SmbOptions options) {
  auto backend = std::make_unique<SmbBackend>(options);
  if (!backend->InitializationError().empty()) {
    error = backend->InitializationError();
    return nullptr;
  }
  return backend;
}

}  // namespace platform::smb
