// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>
#include <vector>

// A UNC path taken apart: \\SERVER\SHARE\a\b gives server SERVER and components SHARE, a, b.
// Empty components inside the path are dropped, as the platform's path normalisation drops
// repeated separators; an empty last component (a trailing backslash) is kept, since it names no
// entry and the lookup must fail on it.
namespace platform::smb {

struct UncPath {
  std::string server;
  std::vector<std::string> components;
};

// Nothing for a path with a NUL byte, which no UNC path holds.
std::optional<UncPath> ParseUnc(const std::string& unc);

// Percent-encodes every byte outside the URL's unreserved set, so that '@', ':', '%', '?', '#',
// '/', ';' and the rest stay inside their component.
std::string EncodeUrlComponent(const std::string& text);

// smb://HOST/COMPONENT/... with each piece encoded; the first `count` components only.
std::string BuildSmbUrl(const std::string& host, const std::vector<std::string>& components,
                        size_t count);

}  // namespace platform::smb
