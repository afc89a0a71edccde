// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/ServerMerge.h"

#include <arpa/inet.h>

#include <algorithm>
#include <set>

#include "base/AsciiCase.h"

namespace platform::discovery {
namespace {

std::string FoldName(std::string_view name) {
  std::string folded = AsciiLower(name);
  if (!folded.empty() && folded.back() == '.') folded.pop_back();
  constexpr std::string_view kLocal = ".local";
  if (folded.size() > kLocal.size() && folded.compare(folded.size() - kLocal.size(), kLocal.size(), kLocal) == 0)
    folded.resize(folded.size() - kLocal.size());
  return folded;
}

// One spelling per address, so that "fe80::0001%eth0" and "fe80::1%eth0" meet.
std::string CanonicalAddress(const std::string& address) {
  const size_t zone = address.find('%');
  const std::string bare = address.substr(0, zone);
  unsigned char bytes[16];
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET, bare.c_str(), bytes) == 1 && inet_ntop(AF_INET, bytes, text, sizeof text))
    return text;
  if (inet_pton(AF_INET6, bare.c_str(), bytes) == 1 && inet_ntop(AF_INET6, bytes, text, sizeof text))
    return text + (zone == std::string::npos ? std::string() : address.substr(zone));
  return address;
}

bool IsIpv4(const std::string& address) {
  unsigned char bytes[4];
  return inet_pton(AF_INET, address.c_str(), bytes) == 1;
}

// A short name and a DNS name whose first label it is ("dc1" from WS-Discovery, "dc1.ad.example"
// from the directory): in a domain a computer's NetBIOS name is the first label of its DNS name.
// A ".local" name is the first label already, as far as names go.
bool ShortNameOf(const std::string& shortName, const std::string& dnsName) {
  const std::string folded = FoldName(dnsName);
  const size_t dot = folded.find('.');
  return shortName.find('.') == std::string::npos && dot != std::string::npos && dot > 0 &&
         FoldName(shortName) == folded.substr(0, dot);
}

bool SameServer(const DiscoveredServer& a, const DiscoveredServer& b) {
  if (!a.name.empty() && FoldName(a.name) == FoldName(b.name)) return true;
  if (!a.name.empty() && a.name != a.address && b.name != b.address &&
      (ShortNameOf(a.name, b.name) || ShortNameOf(b.name, a.name)))
    return true;
  return !a.address.empty() && CanonicalAddress(a.address) == CanonicalAddress(b.address);
}

void Absorb(DiscoveredServer& kept, const DiscoveredServer& other) {
  for (const std::string& source : other.sources)
    if (std::find(kept.sources.begin(), kept.sources.end(), source) == kept.sources.end())
      kept.sources.push_back(source);
  if (kept.workgroup.empty() && !other.workgroup.empty()) {
    kept.workgroup = other.workgroup;
    kept.isDomain = other.isDomain;
  }
  // A server known only by its address takes the name another source announced for it, and
  // one known by a short name its DNS name: the name Kerberos can ask a ticket for.
  if (kept.name == kept.address && other.name != other.address) kept.name = other.name;
  else if (other.name != other.address && ShortNameOf(kept.name, other.name)) kept.name = other.name;
  for (const std::string& share : other.shares)
    if (std::none_of(kept.shares.begin(), kept.shares.end(),
                     [&](const std::string& present) { return EqualIgnoringAsciiCase(present, share); }))
      kept.shares.push_back(share);
  // IPv4 is preferred: an IPv6 link-local address holds only with its zone.
  if (!IsIpv4(kept.address) && IsIpv4(other.address)) {
    if (kept.name == kept.address) kept.name = other.address;
    kept.address = other.address;
  }
}

}  // namespace

// Merged by name because the tree and every UNC path know a server by its name: the same
// computer answering over IPv4 and IPv6, or through two sources, must be listed and searched
// once. Merged by address as well because one address is one SMB server: a DNS-SD host name
// and a NetBIOS name for the same address would otherwise search the same shares twice.
void MergeServers(std::vector<DiscoveredServer>& into, const std::vector<DiscoveredServer>& more) {
  for (const DiscoveredServer& server : more) {
    auto kept = std::find_if(into.begin(), into.end(),
                             [&](const DiscoveredServer& present) { return SameServer(present, server); });
    if (kept == into.end()) {
      into.push_back(server);
      continue;
    }
    Absorb(*kept, server);
    // The newcomer may join two entries that were apart (one by name, one by address).
    for (auto other = kept + 1; other != into.end();) {
      if (SameServer(*other, server) || SameServer(*other, *kept)) {
        Absorb(*kept, *other);
        other = into.erase(other);
      } else {
        ++other;
      }
    }
  }
}

DiscoveryResult MergeAnswers(const std::vector<SourceAnswer>& answers,
                             const std::string& defaultWorkgroup) {
  DiscoveryResult merged;
  for (const SourceAnswer& answer : answers) {
    // A source's own answer is folded already; taken as it stands it keeps the source's order.
    if (merged.servers.empty()) merged.servers = answer.servers;
    else MergeServers(merged.servers, answer.servers);
    merged.reports.push_back(answer.report);
  }
  for (DiscoveredServer& server : merged.servers)
    if (server.workgroup.empty()) {
      server.workgroup = defaultWorkgroup;
      server.isDomain = false;
    }
  return merged;
}

// A workgroup that browsing lists and one that discovery names are the same workgroup when their
// names differ only in case: NetBIOS names are upper case on the wire, and a computer's
// metadata may spell its workgroup as the user typed it.
std::vector<SurveyedWorkgroup> MergeWorkgroups(const std::vector<SourceAnswer>& answers,
                                               const std::vector<DiscoveredServer>& servers) {
  std::vector<SurveyedWorkgroup> workgroups;
  std::set<std::string> seen;
  const auto add = [&](const std::string& name, const std::string& comment) {
    if (!name.empty() && seen.insert(AsciiLower(name)).second) workgroups.push_back({name, comment});
  };
  for (const SourceAnswer& answer : answers)
    for (const SurveyedWorkgroup& workgroup : answer.workgroups) add(workgroup.name, workgroup.comment);
  for (const DiscoveredServer& server : servers) add(server.workgroup, {});
  return workgroups;
}

std::vector<DiscoveredServer> ServersInWorkgroup(const std::vector<DiscoveredServer>& servers,
                                                 const std::string& workgroup) {
  std::vector<DiscoveredServer> found;
  for (const DiscoveredServer& server : servers)
    if (EqualIgnoringAsciiCase(server.workgroup, workgroup)) found.push_back(server);
  return found;
}

}  // namespace platform::discovery
