// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

constexpr uint32_t VER_PLATFORM_WIN32s = 0;
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct VersionInfo {
  uint32_t size = 148;
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  uint32_t platformId = 0;
  char servicePack[128] = {};
};

// Answers the version query. The host's share service gives the NT form of the listing, so the
// real answer is the NT line; tests replace the query to reach the other lines.
using VersionQuery = std::function<bool(VersionInfo& info)>;
bool QueryHostVersion(VersionInfo& info);

}  // namespace platform
