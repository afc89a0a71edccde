// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/DirectoryEntries.h"

#include <algorithm>

#include "base/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/UncPath.h"
#include "network/discovery/ServerNames.h"
#include "network/discovery/ServerSource.h"

namespace platform::discovery {

std::optional<std::string> ComputerName(std::string_view dnsHostName) {
  std::string name(dnsHostName);
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (!IsDnsHostName(name) || !IsUsableWorkgroup(name)) return std::nullopt;
  return AsciiLower(name);
}

std::optional<PublishedFolder> FolderFromUncName(std::string_view uncName) {
  // A path in the directory is written by hand as often as not: blanks around it mean nothing.
  const std::string text = TrimBlanks(uncName);
  UncPath path;
  if (!IsUncPath(text) || ParseUncPath(text, path) != ERROR_SUCCESS || path.share.empty()) return std::nullopt;
  // A server by DNS name, by NetBIOS name, or by address: each is a name a UNC path may hold.
  if (!IsUsableWorkgroup(path.server) || !IsUsableWorkgroup(path.share)) return std::nullopt;
  if (path.server.find('.') == std::string::npos && !IsUsableServerName(path.server)) return std::nullopt;
  return PublishedFolder{path.server, path.share};
}

namespace {

DiscoveredServer& ServerNamed(std::vector<DiscoveredServer>& servers, const std::string& name,
                              const std::string& realm) {
  for (DiscoveredServer& server : servers)
    if (EqualIgnoringAsciiCase(server.name, name)) return server;
  DiscoveredServer server;
  server.name = name;
  server.workgroup = realm;
  server.isDomain = true;
  server.sources = {kSourceDirectory};
  servers.push_back(std::move(server));
  return servers.back();
}

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

SourceAnswer DirectoryAnswer(const DirectoryFindings& findings, int elapsedMilliseconds) {
  SourceAnswer answer;
  answer.report.source = kSourceDirectory;
  answer.report.ran = true;
  answer.report.elapsedMilliseconds = elapsedMilliseconds;
  size_t refused = 0;
  size_t computers = 0;
  for (const std::string& value : findings.dnsHostNames) {
    const std::optional<std::string> name = ComputerName(value);
    if (!name) {
      ++refused;
      continue;
    }
    const size_t before = answer.servers.size();
    ServerNamed(answer.servers, *name, findings.realm);
    if (answer.servers.size() > before) ++computers;
  }
  size_t folders = 0;
  for (const std::string& value : findings.uncNames) {
    const std::optional<PublishedFolder> folder = FolderFromUncName(value);
    if (!folder) {
      ++refused;
      continue;
    }
    DiscoveredServer& server = ServerNamed(answer.servers, folder->server, findings.realm);
    const bool known = std::any_of(server.shares.begin(), server.shares.end(), [&](const std::string& share) {
      return EqualIgnoringAsciiCase(share, folder->share);
    });
    if (!known) {
      server.shares.push_back(folder->share);
      ++folders;
    }
  }
  std::string summary = std::string(kSourceDirectory) + ": " + Counted(computers, "computer", "computers") +
                        " and " + Counted(folders, "published shared folder", "published shared folders") +
                        " in " + findings.realm + " (from " + findings.controller + ")";
  if (refused > 0) summary += "; " + Counted(refused, "value", "values") + " refused (not a usable name or path)";
  if (findings.truncated) summary += "; stopped at the search's bound";
  answer.report.summary = std::move(summary);
  return answer;
}

}  // namespace platform::discovery
