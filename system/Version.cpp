// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/Version.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

namespace platform {

bool QueryHostVersion(VersionInfo& info) {
  if (info.size != sizeof(VersionInfo) && info.size != 148) return false;
  info.platformId = VER_PLATFORM_WIN32_NT;
  utsname name{};
  if (::uname(&name) == 0) {
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
    info.majorVersion = major;
    info.minorVersion = minor;
    info.buildNumber = build;
    std::snprintf(info.servicePack, sizeof info.servicePack, "%s", name.sysname);
  }
  return true;
}

}  // namespace platform
