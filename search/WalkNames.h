// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <optional>
#include <string>

// The names that the walk builds from what the network reports: a server's share paths, the
// probe's patterns and its fallback candidate. It makes no network call.

// The folders that the probe looks for under a name, in the order it tries them.
inline constexpr std::array<const char*, 2> kProbeFolders{"Quenlit$", "Quenlith"};

// \\SERVER and SHARE give \\SERVER\SHARE.
std::string SharePath(const std::string& server, const std::string& share);

// A share is \\SERVER\SHARE: a further separator is part of a share name that no UNC path can
// carry, and a probe below it would look into another share, so the walk does not probe it;
// nor a name with an empty server or share, which no lookup can reach.
bool NamesMoreThanAShare(const std::string& remoteName);

// The find-first pattern for folder under name: "name\folder\*", with two backslashes put in
// front of a name that does not begin with them.
std::string ProbePattern(const std::string& name, const std::string& folder);

// What the probe proves when neither folder exists: the name in upper case, when it holds the
// product's name; nothing otherwise.
std::optional<std::string> FallbackCandidate(std::string name);
