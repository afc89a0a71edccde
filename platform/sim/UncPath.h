// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a file lookup on a simulated share becomes a lookup in the share's directory. Only the
// components below the share ever reach the host, and only when none of them can lead out of
// the share's directory.
namespace platform::sim {

// The components of a UNC path after its two leading backslashes, split on '\' and on '/' (both
// separate components on the platform whose paths these are). Empty ones are kept.
std::vector<std::string_view> SplitUncComponents(std::string_view uncPath);

// The host path for the components below a share (with wildcards, if any, in the last one), or
// the error the lookup fails with: a trailing separator names no entry; ".." and NUL bytes are
// refused; empty components in between are dropped, as the platform's path rules drop them.
uint32_t MapBelowShare(const std::vector<std::string_view>& belowShare,
                       const std::string& shareDirectory, std::string& hostPath);

}  // namespace platform::sim
