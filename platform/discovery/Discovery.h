// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

// Finds SMB servers on the local link where the NetBIOS browse service is gone: WS-Discovery
// (what Windows and wsdd answer) and DNS-SD (_smb._tcp through avahi-daemon). Every reply is
// untrusted; a host is offered only when it accepts a TCP connection on port 445 within the
// bound. Discovery never touches libsmbclient, so it may run beside the serialised SMB calls.
// It does not browse workgroups: the NetBIOS servers of the backend are merged in by the caller.
namespace platform::smb {

inline constexpr const char* kSourceWsDiscovery = "WS-Discovery";
inline constexpr const char* kSourceDnsSd = "DNS-SD";
inline constexpr const char* kSourceNetBios = "NetBIOS";

struct DiscoveredServer {
  // The computer's name as it announced it (checked: no path, URL or control characters), or
  // the address itself when it announced none that could be used.
  std::string name;
  // The IP literal that answered; an IPv6 link-local address carries its zone ("fe80::1%eth0").
  std::string address;
  // Workgroup or domain; the options' default workgroup when no source named one.
  std::string workgroup;
  bool isDomain = false;
  // Which sources found it, in the order they were merged: kSourceWsDiscovery, ...
  std::vector<std::string> sources;
};

struct DiscoverySourceReport {
  std::string source;
  // False when the source could not run at all (no interface, no avahi-daemon).
  bool ran = false;
  // One line for servers.txt, without a line end: what the source found, or why nothing.
  std::string summary;
  int elapsedMilliseconds = 0;
};

struct DiscoveryResult {
  std::vector<DiscoveredServer> servers;
  std::vector<DiscoverySourceReport> reports;
};

struct DiscoveryOptions {
  // How long probes are answered and DNS-SD announcements collected.
  int windowMilliseconds = 1500;
  // For a WS-Discovery endpoint that answered without an address to fetch its metadata from.
  int resolveTimeoutMilliseconds = 1000;
  // Connect, send and read of one metadata request, together.
  int httpTimeoutMilliseconds = 1000;
  // The TCP connect to port 445 that decides whether a host is offered.
  int smbCheckTimeoutMilliseconds = 1000;
  // Given to servers whose sources name no workgroup (DNS-SD, a computer not joined).
  std::string defaultWorkgroup;
  bool useWsDiscovery = true;
  bool useDnsSd = true;
};

// Both sources at once, merged with MergeServers; one report per source, also when disabled.
// Returns within the window plus the resolve, metadata and port 445 bounds.
DiscoveryResult DiscoverServers(const DiscoveryOptions& options);

// Each source alone, unmerged with the other (its own duplicates are already folded).
DiscoveryResult DiscoverWithWsDiscovery(const DiscoveryOptions& options);
DiscoveryResult DiscoverWithDnsSd(const DiscoveryOptions& options);

// Folds more into into: an entry of more that names a server already present (the same name,
// ignoring case and a ".local" suffix, or the same address) adds its sources and fills what the
// present entry lacks; any other entry is appended. The order of into is kept.
void MergeServers(std::vector<DiscoveredServer>& into, const std::vector<DiscoveredServer>& more);

}  // namespace platform::smb
