// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/DiscoveryReport.h"

namespace platform::discovery {
namespace {

constexpr size_t kMaxNamed = 8;

std::string Count(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Join(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : ", ") + word;
  return joined;
}

std::string Milliseconds(const ListeningWindow& window) {
  return std::to_string(window.Bound().count()) + " ms";
}

}  // namespace

std::string ListServers(const std::vector<DiscoveredServer>& servers) {
  std::string list;
  for (size_t i = 0; i < servers.size() && i < kMaxNamed; ++i) {
    const DiscoveredServer& server = servers[i];
    if (!list.empty()) list += ", ";
    list += server.name;
    if (server.name != server.address) list += " at " + server.address;
    if (!server.workgroup.empty()) list += (server.isDomain ? " (domain " : " (workgroup ") + server.workgroup + ")";
  }
  if (servers.size() > kMaxNamed) list += " and " + std::to_string(servers.size() - kMaxNamed) + " more";
  return list;
}

std::string DescribeWsDiscovery(const std::vector<DiscoveredServer>& servers, const WsdTally& tally,
                                const ListeningWindow& window) {
  std::string line;
  const std::string where = Join(tally.interfaces);
  if (tally.devices == 0) {
    line = "no device answered on " + where +
           (window.Reason() == ListeningEnd::Settled ? " by the time every answer was due"
                                                     : " within " + Milliseconds(window));
  } else {
    line = Count(static_cast<int>(servers.size()), "server", "servers");
    if (!servers.empty()) line += ": " + ListServers(servers);
    line += "; " + Count(tally.devices, "device", "devices") + " answered on " + where;
  }
  if (tally.withoutSmb > 0) line += "; " + std::to_string(tally.withoutSmb) + " without SMB on port 445";
  if (tally.metadataUnread > 0)
    line += "; " + std::to_string(tally.metadataUnread) + " whose metadata could not be read";
  if (tally.unnamed > 0) line += "; " + std::to_string(tally.unnamed) + " named by address";
  if (tally.counts.refusedXAddrs > 0)
    line += "; " + Count(tally.counts.refusedXAddrs, "XAddr", "XAddrs") + " refused (other host or scheme)";
  const int ignored = tally.counts.malformed + tally.counts.unrelated + tally.counts.late + tally.counts.overflow;
  if (ignored > 0) line += "; " + Count(ignored, "reply", "replies") + " ignored (malformed, unrelated, late or too many)";
  if (tally.sendErrors > 0) line += "; " + Count(tally.sendErrors, "send", "sends") + " failed";
  return line;
}

std::string DescribeDnsSd(const std::vector<DiscoveredServer>& servers, const DnsSdTally& tally,
                          const ListeningWindow& window) {
  std::string line;
  if (tally.services == 0) {
    line = window.Reason() == ListeningEnd::Settled
               ? "no _smb._tcp service announced (avahi-daemon reported all it knows)"
               : "no _smb._tcp service announced within " + Milliseconds(window);
  } else {
    line = Count(static_cast<int>(servers.size()), "server", "servers");
    if (!servers.empty()) line += ": " + ListServers(servers);
    line += "; " + Count(tally.services, "_smb._tcp service", "_smb._tcp services") + " announced";
  }
  if (tally.resolveFailures > 0) line += "; " + std::to_string(tally.resolveFailures) + " not resolved";
  if (tally.withoutSmb > 0) line += "; " + std::to_string(tally.withoutSmb) + " without SMB on port 445";
  if (tally.unusableNames > 0) line += "; " + std::to_string(tally.unusableNames) + " named by address";
  if (tally.browseFailed) line += "; browsing failed";
  return line;
}

}  // namespace platform::discovery
