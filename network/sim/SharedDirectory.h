// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>

#include "platform/UncPath.h"

// How a file lookup on a simulated share becomes a lookup in the share's directory. Only the
// components below the share ever reach the host; the server and share names are the model's
// to compare. It does not decide what a path means: platform/UncPath does.
namespace platform::sim {

// The host path for the components below the share (with wildcards, if any, in the last one).
// Nothing for a component that could lead out of the directory, though a parsed lookup path
// never holds one: the host's own files are behind this.
std::optional<std::string> HostPathBelowShare(const UncPath& path, const std::string& shareDirectory);

}  // namespace platform::sim
