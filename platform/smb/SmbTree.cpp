// SPDX-License-Identifier: GPL-3.0-or-later
#include <libsmbclient.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <system_error>

#include "platform/Errors.h"
#include "platform/smb/SmbBackend.h"
#include "platform/smb/SmbErrors.h"
#include "platform/smb/UncPath.h"

namespace platform::smb {
namespace {

constexpr uint32_t kErrorNotContainer = 1207;  // ERROR_NOT_CONTAINER
constexpr const char* kProviderKey = "provider";
constexpr const char* kWorkgroupKey = "workgroup:";
constexpr const char* kServerKey = "server:";

// One level of the tree, read completely when it is opened and handed out entry by entry.
class ListCursor : public EnumCursor {
 public:
  explicit ListCursor(std::vector<NetEntry> entries) : entries_(std::move(entries)) {}
  CallStatus Next(NetEntry& entry) override {
    if (next_ >= entries_.size()) return {ERROR_NO_MORE_ITEMS, ERROR_NO_MORE_ITEMS, std::nullopt};
    entry = entries_[next_++];
    return {};
  }

 private:
  std::vector<NetEntry> entries_;
  size_t next_ = 0;
};

NetEntry MakeEntry(uint32_t displayType, uint32_t usage, std::string remoteName,
                   std::string comment, std::string key) {
  NetEntry entry;
  entry.type = displayType == RESOURCEDISPLAYTYPE_SHARE ? RESOURCETYPE_DISK : RESOURCETYPE_ANY;
  entry.displayType = displayType;
  entry.usage = usage;
  entry.remoteName = std::move(remoteName);
  entry.comment = std::move(comment);
  entry.provider = kProviderName;
  entry.backendKey = std::move(key);
  return entry;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string FoldCase(std::string text) {
  for (char& character : text)
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  return text;
}

// The name after "\\" of a server's remote name.
std::string ServerName(const std::string& remoteName) {
  return StartsWith(remoteName, "\\\\") ? remoteName.substr(2) : remoteName;
}

}  // namespace

std::string SmbBackend::BrowseProblem(int error, const std::string& what) const {
  if (error == ENOENT)
    return "NetBIOS browsing found no " + what +
           ": no browse master answered (SMB1 is off on most networks)";
  if (error == ETIMEDOUT)
    return "NetBIOS browsing for " + what + " did not finish within " +
           std::to_string(browseBound_.count()) + " ms";
  if (error == EACCES || error == EPERM)
    return "NetBIOS browsing for " + what + " was refused: access denied";
  return "NetBIOS browsing for " + what + " failed: " + std::strerror(error);
}

CallStatus SmbBackend::BrowseFailure(int error, const std::string& what,
                                     const std::string& more) const {
  if (error == EACCES || error == EPERM) return {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, std::nullopt};
  ExtendedError extended;
  extended.provider = kProviderName;
  if (error == ENOENT) {
    extended.code = kErrorNoBrowserServersFound;
  } else if (error == ETIMEDOUT) {
    extended.code = ERROR_SEM_TIMEOUT;
  } else {
    extended.code = WindowsErrorFromErrno(error);
  }
  extended.description = BrowseProblem(error, what) + more;
  return {ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR, extended};
}

DiscoveryResult SmbBackend::Discover() {
  DiscoveryOptions discovery;
  discovery.defaultWorkgroup = settings_.workgroup;
  DiscoveryResult result = DiscoverServers(discovery);
  for (const DiscoveredServer& server : result.servers) gate_.Learn(server.name, server.address);
  std::lock_guard lock(discoveredMutex_);
  discovered_ = result.servers;
  lastDiscovery_ = std::chrono::steady_clock::now();
  discoveredOnce_ = true;
  return result;
}

SmbBackend::ProviderAnswer SmbBackend::AskProviderSources() {
  {
    // A search asks for its sources' lines and opens the provider level right after: the
    // answer taken for the lines serves the open too, while it is fresh.
    std::lock_guard lock(answerMutex_);
    if (pendingAnswer_ &&
        std::chrono::steady_clock::now() - pendingAnswer_->taken < std::chrono::seconds(30)) {
      ProviderAnswer answer = std::move(*pendingAnswer_);
      pendingAnswer_.reset();
      return answer;
    }
    pendingAnswer_.reset();
  }
  ProviderAnswer answer;
  std::future<DiscoveryResult> discovery;
  if (options_.discovery == ServerDiscovery::LocalLink) {
    try {
      discovery = std::async(std::launch::async, [this] { return Discover(); });
    } catch (const std::system_error&) {
      // No thread to spare: the browse alone answers.
    }
  }
  answer.browseError = client_.Browse("smb://", browseBound_, answer.browsed);
  if (discovery.valid()) answer.discovered = discovery.get();
  answer.taken = std::chrono::steady_clock::now();
  return answer;
}

std::vector<std::string> SmbBackend::DescribeSources() {
  ProviderAnswer answer = AskProviderSources();
  std::vector<std::string> lines;
  std::vector<std::string> workgroups;
  for (const DirectoryEntry& item : answer.browsed)
    if (item.type == SMBC_WORKGROUP && !item.name.empty()) workgroups.push_back(item.name);
  std::string netbios;
  if (!workgroups.empty()) {
    netbios = "NetBIOS browsing: " + std::to_string(workgroups.size()) +
              (workgroups.size() == 1 ? " workgroup: " : " workgroups: ");
    for (size_t index = 0; index < workgroups.size(); ++index)
      netbios += (index == 0 ? "" : ", ") + workgroups[index];
  } else {
    netbios = BrowseProblem(answer.browseError != 0 ? answer.browseError : ENOENT, "workgroup");
  }
  lines.push_back(netbios + "\n");
  if (options_.discovery == ServerDiscovery::Off) {
    lines.push_back("WS-Discovery and DNS-SD: not asked\n");
  } else {
    for (const DiscoverySourceReport& report : answer.discovered.reports)
      lines.push_back(report.summary + "\n");
  }
  std::lock_guard lock(answerMutex_);
  pendingAnswer_ = std::move(answer);
  return lines;
}

std::vector<DiscoveredServer> SmbBackend::DiscoveredIn(const std::string& workgroup) {
  std::vector<DiscoveredServer> found;
  std::lock_guard lock(discoveredMutex_);
  for (const DiscoveredServer& server : discovered_)
    if (FoldCase(server.workgroup) == FoldCase(workgroup)) found.push_back(server);
  return found;
}

CallStatus SmbBackend::OpenWorkgroups(std::vector<NetEntry>& entries) {
  const ProviderAnswer answer = AskProviderSources();
  const std::vector<DirectoryEntry>& found = answer.browsed;
  const int error = answer.browseError;
  const DiscoveryResult& discovered = answer.discovered;

  std::set<std::string> seen;
  auto add = [&](const std::string& name, const std::string& comment) {
    if (name.empty() || !seen.insert(FoldCase(name)).second) return;
    entries.push_back(MakeEntry(RESOURCEDISPLAYTYPE_DOMAIN, RESOURCEUSAGE_CONTAINER, name, comment,
                                kWorkgroupKey + name));
  };
  for (const DirectoryEntry& item : found)
    if (item.type == SMBC_WORKGROUP) add(item.name, item.comment);
  for (const DiscoveredServer& server : discovered.servers) add(server.workgroup, {});
  if (!entries.empty()) return {};
  // An answer without a single workgroup says as little as no answer: the user is told why.
  std::string more;
  for (const DiscoverySourceReport& report : discovered.reports) more += "; " + report.summary;
  return BrowseFailure(error != 0 ? error : ENOENT, "workgroup", more);
}

CallStatus SmbBackend::OpenServers(const std::string& workgroup, std::vector<NetEntry>& entries) {
  std::vector<DirectoryEntry> found;
  const int error = client_.Browse(BuildSmbUrl(workgroup, {}, 0) + "/", browseBound_, found);
  const std::vector<DiscoveredServer> discovered = DiscoveredIn(workgroup);
  if (error != 0 && discovered.empty())
    return BrowseFailure(error, "server in workgroup " + workgroup, {});

  std::vector<DiscoveredServer> servers;
  std::map<std::string, std::string> comments;
  for (const DirectoryEntry& item : found) {
    if (item.type != SMBC_SERVER) continue;
    servers.push_back({item.name, {}, workgroup, false, {kSourceNetBios}});
    comments[FoldCase(item.name)] = item.comment;
  }
  MergeServers(servers, discovered);
  for (const DiscoveredServer& server : servers)
    entries.push_back(MakeEntry(RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER,
                                "\\\\" + server.name, comments[FoldCase(server.name)],
                                kServerKey + server.name));
  return {};
}

CallStatus SmbBackend::OpenShares(const std::string& server, std::vector<NetEntry>& entries) {
  std::vector<DirectoryEntry> shares;
  if (const uint32_t error = ListShares(server, shares)) return {error, error, std::nullopt};
  // As the network browser shows them: disk shares only, hidden ($) shares left out.
  for (const DirectoryEntry& share : shares)
    if (share.type == SMBC_FILE_SHARE && !share.name.empty() && share.name.back() != '$')
      entries.push_back(MakeEntry(RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                                  "\\\\" + server + "\\" + share.name, share.comment, {}));
  return {};
}

CallStatus SmbBackend::OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) {
  std::vector<NetEntry> entries;
  CallStatus status;
  if (parent == nullptr) {
    // A new walk begins: what the keyring holds is asked afresh, once per server.
    credentials_.BeginSearch();
    entries.push_back(MakeEntry(RESOURCEDISPLAYTYPE_NETWORK, RESOURCEUSAGE_CONTAINER,
                                kProviderName, {}, kProviderKey));
  } else if (parent->backendKey == kProviderKey ||
             (parent->backendKey.empty() && parent->displayType == RESOURCEDISPLAYTYPE_NETWORK)) {
    status = OpenWorkgroups(entries);
  } else if (StartsWith(parent->backendKey, kWorkgroupKey)) {
    status = OpenServers(parent->backendKey.substr(std::strlen(kWorkgroupKey)), entries);
  } else if (parent->backendKey.empty() && parent->displayType == RESOURCEDISPLAYTYPE_DOMAIN) {
    status = OpenServers(parent->remoteName, entries);
  } else if (StartsWith(parent->backendKey, kServerKey)) {
    status = OpenShares(parent->backendKey.substr(std::strlen(kServerKey)), entries);
  } else if (parent->backendKey.empty() && parent->displayType == RESOURCEDISPLAYTYPE_SERVER) {
    status = OpenShares(ServerName(parent->remoteName), entries);
  } else {
    status = {kErrorNotContainer, kErrorNotContainer, std::nullopt};
  }
  if (status.result != ERROR_SUCCESS) return status;
  cursor = std::make_unique<ListCursor>(std::move(entries));
  return {};
}

}  // namespace platform::smb
