// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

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
// A helper waits on the network, not on a core. Each takes about 4 MiB of memory of its own after
// listing 64 servers (about 24 MiB resident, most of it libraries shared by every helper): 32 of
// them stay within 128 MiB of their own (docs/benchmarks.md, "Helpers and memory").
constexpr size_t kDefaultHelpers = 32;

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
  return kDefaultHelpers;
}

}  // namespace platform::remote
