// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

// What the sources of servers behind a backend (NetBIOS browsing, discovery on the local link)
// answered when they were asked once, as plain values. A search takes one survey before its walk:
// its lines open servers.txt and the walk's top level is built from the same answers, so the log
// and the tree tell the same story and the sources are asked once. Holds no connection and asks
// nothing itself.
namespace platform {

struct DiscoveredServer {
  // The computer's name as it announced it (checked: no path, URL or control characters), or
  // the address itself when it announced none that could be used.
  std::string name;
  // The IP literal that answered; an IPv6 link-local address carries its zone ("fe80::1%eth0").
  // Empty for a server that browsing named without an address.
  std::string address;
  // Workgroup or domain; the default workgroup when no source named one.
  std::string workgroup;
  bool isDomain = false;
  // Which sources found it, in the order they were merged: "WS-Discovery", ...
  std::vector<std::string> sources;
  // What browsing lists beside the name; discovery gives none.
  std::string comment;
  // Shares that a source published for the server (the directory's shared folders): searched
  // beside those the server lists, since a published share may be hidden from its listing.
  std::vector<std::string> shares = {};
};

// Why a source stopped listening for answers from the link.
enum class ListeningEnd {
  // It listened for nothing: it did not run, or it asks and is answered (browsing, the directory).
  NotListened,
  // Its protocol said every answer was in: WS-Discovery's last Probe copy plus the delay that
  // peers may take to answer it, avahi-daemon's "all for now" with no resolution pending.
  Settled,
  // The window's bound came first, or the window was set to be listened to its end.
  Bound,
};

struct DiscoverySourceReport {
  std::string source;
  // False when the source could not run at all (no interface, no avahi-daemon, no browse).
  bool ran = false;
  // One line for servers.txt, without a line end: what the source found, or why nothing.
  std::string summary;
  int elapsedMilliseconds = 0;
  // Known in the process that asked the source; the network helpers do not hand it on, since
  // nothing in the program's own process acts on it.
  ListeningEnd listening = ListeningEnd::NotListened;
};

struct SurveyedWorkgroup {
  std::string name;
  std::string comment;
};

// The servers that browsing lists in one workgroup, with the browse's errno.
struct BrowsedWorkgroup {
  std::string name;
  int error = 0;
  std::vector<DiscoveredServer> servers;
};

// One source's answer as it gave it, before it is merged with the others.
struct SourceAnswer {
  DiscoverySourceReport report;
  // The errno with which the source's own query failed (a browse that no master answered), else 0.
  int error = 0;
  std::vector<SurveyedWorkgroup> workgroups;
  std::vector<DiscoveredServer> servers;
};

struct SourceSurvey {
  // False for a survey that nobody took: the backend then asks its sources when it needs them.
  bool taken = false;
  // The lines for servers.txt, each ending in a line feed.
  std::vector<std::string> lines;
  // In the order the sources are merged.
  std::vector<SourceAnswer> answers;
  // When the survey also asked browsing for the servers of each workgroup (a search that fetches
  // ahead): those workgroups' levels are built from these instead of browsing again.
  std::vector<BrowsedWorkgroup> browsed;
};

}  // namespace platform
