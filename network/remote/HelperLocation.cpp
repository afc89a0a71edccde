// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "host/ProgramLocation.h"
#include "network/remote/RemoteNetwork.h"

#ifndef TOLLVANE_INSTALLED_HELPER
#define TOLLVANE_INSTALLED_HELPER "/usr/libexec/tollvane/tollvane-network-helper"
#endif
#ifndef TOLLVANE_HELPER_FROM_BINDIR
#define TOLLVANE_HELPER_FROM_BINDIR "../libexec/tollvane"
#endif

namespace platform::remote {
namespace {

constexpr const char* kHelperName = "tollvane-network-helper";
constexpr size_t kMostHelpers = 64;
constexpr size_t kDefaultMostHelpers = 8;

}  // namespace

std::string FindHelperProgram() {
  return host::FindCompanionProgram(kHelperName, TOLLVANE_HELPER_FROM_BINDIR, TOLLVANE_INSTALLED_HELPER);
}

size_t SearchHelperCount() {
  if (const char* setting = std::getenv("TOLLVANE_NETWORK_HELPERS")) {
    const std::string_view text(setting);
    size_t count = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), count);
    if (parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() && count >= 1 &&
        count <= kMostHelpers)
      return count;
  }
  const size_t cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : std::min(cores, kDefaultMostHelpers);
}

}  // namespace platform::remote
