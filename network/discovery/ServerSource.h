// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <vector>

#include "platform/SourceSurvey.h"

// One source of servers (WS-Discovery, DNS-SD, NetBIOS browsing, a domain's directory): asked once, it answers within
// its own bounds with what it found and one line that says what, or why nothing. A source neither
// merges its answer with another's nor fills in a default workgroup; ServerMerge does both, in
// one place, so that every source is treated alike.
namespace platform::discovery {

// The servers and reports that discovery hands on are the survey's own plain values.
using platform::DiscoveredServer;
using platform::DiscoverySourceReport;

inline constexpr const char* kSourceWsDiscovery = "WS-Discovery";
inline constexpr const char* kSourceDnsSd = "DNS-SD";
inline constexpr const char* kSourceNetBios = "NetBIOS";
inline constexpr const char* kSourceDirectory = "Directory";

class ServerSource {
 public:
  virtual ~ServerSource() = default;
  virtual SourceAnswer Ask() = 0;
};

// Asks every source at once, each on a thread of its own (the first on the caller's), and
// returns their answers in the sources' order. Returns when the slowest has answered.
std::vector<SourceAnswer> AskTogether(const std::vector<ServerSource*>& sources);

}  // namespace platform::discovery
