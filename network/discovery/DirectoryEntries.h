// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SourceSurvey.h"

// What the directory of a domain says about a computer or a published shared folder, checked
// before it stands for a server or a location: the directory is outside input like any reply
// from the network (any account may publish a volume, and its uNCName is free text).
namespace platform::discovery {

// A computer's dNSHostName as the server's name: a well-formed DNS name, lower case, without a
// trailing dot; nothing for anything else.
std::optional<std::string> ComputerName(std::string_view dnsHostName);

struct PublishedFolder {
  std::string server;
  std::string share;
};

// A volume's uNCName (\\server\share, or a folder below a share): its server and share, each a
// usable name. A folder below the share is searched as the share that holds it. Nothing for a
// text that is no UNC path, names no share, or carries a name that no UNC path can hold.
std::optional<PublishedFolder> FolderFromUncName(std::string_view uncName);

// What one directory answered, as its attribute values came: checked and turned into servers
// by DirectoryAnswer.
struct DirectoryFindings {
  std::string realm;
  // The domain controller that answered.
  std::string controller;
  std::vector<std::string> dnsHostNames;
  std::vector<std::string> uncNames;
  // The search stopped at a bound before the directory had given everything.
  bool truncated = false;
};

// The computers (by their DNS names) and the servers of the published folders, each once, with
// the folders' shares on their server's entry, in the directory's order; workgroup the realm.
// The report line says how many of each, where from, and how many values were refused.
SourceAnswer DirectoryAnswer(const DirectoryFindings& findings, int elapsedMilliseconds);

}  // namespace platform::discovery
