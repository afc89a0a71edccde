// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "network/gate/NetworkOptions.h"

// The user's say over discovery on the local link, as the environment gives it at start-up:
// TOLLVANE_DISCOVERY ("off" sends nothing to the multicast groups; "on" or unset is the
// default) and TOLLVANE_DISCOVERY_WINDOW (milliseconds that discovery listens on a slow link;
// unset, it stops when the protocols say every answer is in). A value it does not know is
// refused rather than guessed at: someone who meant discovery to be off must not find it on.
namespace platform::gate {

inline constexpr int kShortestDiscoveryWindow = 100;
inline constexpr int kLongestDiscoveryWindow = 60000;

// discovery, window: the variables' values, or null when unset. False, with the reason, when
// either is not understood; options is then unchanged.
bool ReadDiscoverySetting(const char* discovery, const char* window, SmbOptions& options,
                          std::string& error);

}  // namespace platform::gate
