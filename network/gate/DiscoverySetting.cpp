// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/gate/DiscoverySetting.h"

#include <charconv>
#include <cstring>

namespace platform::gate {

bool ReadDiscoverySetting(const char* discovery, const char* window, SmbOptions& options,
                          std::string& error) {
  SmbOptions read = options;
  if (discovery != nullptr && *discovery != '\0') {
    if (std::strcmp(discovery, "off") == 0) {
      read.discovery = ServerDiscovery::Off;
    } else if (std::strcmp(discovery, "on") == 0) {
      read.discovery = ServerDiscovery::LocalLink;
    } else {
      error = std::string("TOLLVANE_DISCOVERY must be \"on\" or \"off\", not \"") + discovery + "\"";
      return false;
    }
  }
  if (window != nullptr && *window != '\0') {
    const char* end = window + std::strlen(window);
    int milliseconds = 0;
    const auto parsed = std::from_chars(window, end, milliseconds);
    if (parsed.ec != std::errc() || parsed.ptr != end || milliseconds < kShortestDiscoveryWindow ||
        milliseconds > kLongestDiscoveryWindow) {
      error = "TOLLVANE_DISCOVERY_WINDOW must be a number of milliseconds from " +
              std::to_string(kShortestDiscoveryWindow) + " to " + std::to_string(kLongestDiscoveryWindow) +
              ", not \"" + window + "\"";
      return false;
    }
    read.discoveryWindowMilliseconds = milliseconds;
  }
  options = read;
  return true;
}

}  // namespace platform::gate
