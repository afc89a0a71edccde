// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/smb/NetbiosSource.h"

#include <libsmbclient.h>

#include <cerrno>

#include "platform/ErrnoMapping.h"
#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "network/smb/SmbBackend.h"
#include "network/smb/SmbUrl.h"

namespace platform::smb {

namespace {

void ServersOf(const std::string& workgroup, const std::vector<DirectoryEntry>& found,
               std::vector<DiscoveredServer>& servers) {
  for (const DirectoryEntry& item : found)
    if (item.type == SMBC_SERVER)
      servers.push_back({item.name, {}, workgroup, false, {discovery::kSourceNetBios}, item.comment});
}

}  // namespace

SourceAnswer NetbiosSource::Ask() { return AskWithServersOf({}, {}); }

SourceAnswer NetbiosSource::AskWithServersOf(const std::vector<std::string>& workgroups,
                                             const ServersListed& listed) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> urls{"smb://"};
  for (const std::string& workgroup : workgroups) urls.push_back(NameUrl(workgroup) + "/");
  std::vector<DirectoryEntry> found;
  SourceAnswer answer;
  client_.BrowseAll(urls, bound_, [&](size_t place, int error, std::vector<DirectoryEntry>& entries) {
    if (place == 0) {
      answer.error = error;
      found = std::move(entries);
      return;
    }
    std::vector<DiscoveredServer> servers;
    ServersOf(workgroups[place - 1], entries, servers);
    listed(place - 1, error, servers);
  });
  for (const DirectoryEntry& item : found)
    if (item.type == SMBC_WORKGROUP && !item.name.empty())
      answer.workgroups.push_back({item.name, item.comment});
  std::string line;
  if (!answer.workgroups.empty()) {
    line = "NetBIOS browsing: " + std::to_string(answer.workgroups.size()) +
           (answer.workgroups.size() == 1 ? " workgroup: " : " workgroups: ");
    for (size_t index = 0; index < answer.workgroups.size(); ++index)
      line += (index == 0 ? "" : ", ") + answer.workgroups[index].name;
  } else {
    line = Problem(answer.error != 0 ? answer.error : ENOENT, "workgroup");
  }
  answer.report.source = discovery::kSourceNetBios;
  answer.report.ran = answer.error == 0;
  answer.report.summary = std::move(line);
  answer.report.elapsedMilliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
          .count());
  return answer;
}

int NetbiosSource::ServersIn(const std::string& workgroup, std::vector<DiscoveredServer>& servers) {
  std::vector<DirectoryEntry> found;
  const int error = client_.Browse(NameUrl(workgroup) + "/", bound_, found);
  ServersOf(workgroup, found, servers);
  return error;
}

void NetbiosSource::ServersInAll(const std::vector<std::string>& workgroups, const ServersListed& listed) {
  std::vector<std::string> urls;
  for (const std::string& workgroup : workgroups) urls.push_back(NameUrl(workgroup) + "/");
  client_.BrowseAll(urls, bound_, [&](size_t place, int error, std::vector<DirectoryEntry>& entries) {
    std::vector<DiscoveredServer> servers;
    ServersOf(workgroups[place], entries, servers);
    listed(place, error, servers);
  });
}

namespace {

// A browse's errno as the platform's code: no master, or no answer in time, before the table.
uint32_t BrowseCode(int error) {
  if (error == ENOENT) return ERROR_NO_BROWSER_SERVERS_FOUND;
  if (error == ETIMEDOUT) return ERROR_SEM_TIMEOUT;
  return ErrorFromErrno(error, ERROR_BAD_NETPATH);
}

}  // namespace

std::string NetbiosSource::Problem(int error, const std::string& what) const {
  if (error == ENOENT)
    return "NetBIOS browsing found no " + what + ": " + ErrorText(BrowseCode(error)) +
           " (SMB1 is off on most networks)";
  if (error == ETIMEDOUT)
    return "NetBIOS browsing for " + what + " did not finish within " +
           std::to_string(bound_.count()) + " ms";
  if (error == EACCES || error == EPERM)
    return "NetBIOS browsing for " + what + " was refused: access denied";
  return "NetBIOS browsing for " + what + " failed: " + ErrorText(BrowseCode(error));
}

CallStatus NetbiosSource::Failure(int error, const std::string& what, const std::string& more) const {
  if (error == EACCES || error == EPERM) return {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, std::nullopt};
  ExtendedError extended;
  extended.provider = gate::kProviderName;
  extended.code = BrowseCode(error);
  extended.description = Problem(error, what) + more;
  return {ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR, extended};
}

}  // namespace platform::smb
