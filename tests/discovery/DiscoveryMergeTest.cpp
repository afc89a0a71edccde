// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/discovery/Discovery.h"
#include "network/discovery/DiscoveryReport.h"
#include "network/discovery/DnsSdServers.h"

// Folding what several sources found into one list, and what servers.txt then says.
namespace {

using platform::discovery::DiscoveredServer;
using platform::discovery::MergeServers;
using namespace platform::discovery;

DiscoveredServer Server(std::string name, std::string address, std::string source, std::string workgroup = "",
                        bool isDomain = false) {
  return DiscoveredServer{std::move(name), std::move(address), std::move(workgroup), isDomain, {std::move(source)}, {}};
}

TEST(DiscoveryMerge, ServersFoldByNameOrAddressKeepingEverySource) {
  struct Case {
    const char* name;
    std::vector<DiscoveredServer> into;
    std::vector<DiscoveredServer> more;
    std::vector<DiscoveredServer> expected;
  };
  const Case cases[] = {
      {"one name in two cases",
       {Server("ALPHA", "10.0.0.2", "WS-Discovery", "LAB")},
       {Server("alpha", "10.0.0.2", "DNS-SD")},
       {{"ALPHA", "10.0.0.2", "LAB", false, {"WS-Discovery", "DNS-SD"}, ""}}},
      {"a .local host name",
       {Server("ALPHA", "10.0.0.2", "NetBIOS", "LAB")},
       {Server("alpha.local.", "10.0.0.2", "DNS-SD")},
       {{"ALPHA", "10.0.0.2", "LAB", false, {"NetBIOS", "DNS-SD"}, ""}}},
      {"one address under two names",
       {Server("FILES", "10.0.0.3", "NetBIOS", "LAB")},
       {Server("Samba on files", "10.0.0.3", "DNS-SD")},
       {{"FILES", "10.0.0.3", "LAB", false, {"NetBIOS", "DNS-SD"}, ""}}},
      {"IPv6 link-local gives way to IPv4",
       {Server("ALPHA", "fe80::2%eth0", "DNS-SD")},
       {Server("ALPHA", "10.0.0.2", "DNS-SD")},
       {{"ALPHA", "10.0.0.2", "", false, {"DNS-SD"}, ""}}},
      {"one address spelt two ways",
       {Server("fe80::0001%eth0", "fe80::0001%eth0", "WS-Discovery")},
       {Server("NAS", "fe80::1%eth0", "DNS-SD")},
       {{"NAS", "fe80::0001%eth0", "", false, {"WS-Discovery", "DNS-SD"}, ""}}},
      {"a server known by its address takes the announced name",
       {Server("10.0.0.4", "10.0.0.4", "WS-Discovery")},
       {Server("PRINTSRV", "10.0.0.4", "DNS-SD")},
       {{"PRINTSRV", "10.0.0.4", "", false, {"WS-Discovery", "DNS-SD"}, ""}}},
      {"the workgroup is filled, never replaced",
       {Server("A", "10.0.0.2", "DNS-SD"), Server("B", "10.0.0.3", "WS-Discovery", "CORP", true)},
       {Server("a", "10.0.0.2", "WS-Discovery", "HOME"), Server("b", "10.0.0.3", "NetBIOS", "OTHER")},
       {{"A", "10.0.0.2", "HOME", false, {"DNS-SD", "WS-Discovery"}, ""},
        {"B", "10.0.0.3", "CORP", true, {"WS-Discovery", "NetBIOS"}, ""}}},
      {"different servers stay apart, in order",
       {Server("A", "10.0.0.2", "NetBIOS")},
       {Server("C", "10.0.0.9", "DNS-SD"), Server("B", "10.0.0.3", "WS-Discovery")},
       {{"A", "10.0.0.2", "", false, {"NetBIOS"}, ""}, {"C", "10.0.0.9", "", false, {"DNS-SD"}, ""},
        {"B", "10.0.0.3", "", false, {"WS-Discovery"}, ""}}},
      {"a newcomer joins two entries",
       {Server("X", "10.0.0.1", "NetBIOS"), Server("Y", "10.0.0.2", "DNS-SD")},
       {Server("x", "10.0.0.2", "WS-Discovery")},
       {{"X", "10.0.0.1", "", false, {"NetBIOS", "WS-Discovery", "DNS-SD"}, ""}}},
      {"a browsed name without an address gains the discovered one",
       {Server("FILES", "", "NetBIOS", "LAB")},
       {Server("files", "10.0.0.3", "WS-Discovery", "LAB")},
       {{"FILES", "10.0.0.3", "LAB", false, {"NetBIOS", "WS-Discovery"}, ""}}},
      {"names without addresses never meet by address",
       {Server("A", "", "NetBIOS")},
       {Server("B", "", "NetBIOS")},
       {{"A", "", "", false, {"NetBIOS"}, ""}, {"B", "", "", false, {"NetBIOS"}, ""}}},
      {"a source is named once",
       {Server("A", "10.0.0.2", "WS-Discovery")},
       {Server("A", "10.0.0.2", "WS-Discovery")},
       {{"A", "10.0.0.2", "", false, {"WS-Discovery"}, ""}}},
      {"into an empty list", {}, {Server("A", "10.0.0.2", "DNS-SD"), Server("a", "fe80::1%e", "DNS-SD")},
       {{"A", "10.0.0.2", "", false, {"DNS-SD"}, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DiscoveredServer> merged = c.into;
    MergeServers(merged, c.more);
    ASSERT_EQ(merged.size(), c.expected.size());
    for (size_t i = 0; i < merged.size(); ++i) {
      EXPECT_EQ(merged[i].name, c.expected[i].name);
      EXPECT_EQ(merged[i].address, c.expected[i].address);
      EXPECT_EQ(merged[i].workgroup, c.expected[i].workgroup);
      EXPECT_EQ(merged[i].isDomain, c.expected[i].isDomain);
      EXPECT_EQ(merged[i].sources, c.expected[i].sources);
    }
  }
}

// The top level of the tree from a survey: browsed workgroups first with their comments, then
// those of the discovered servers, once each whatever their case; the default workgroup goes
// only to servers that no source gave one, after the merge, so that a later source may still
// name the real one.
TEST(DiscoveryMerge, SurveyAnswersMakeTheWorkgroupsOnce) {
  platform::SourceAnswer netbios;
  netbios.report.source = "NetBIOS";
  netbios.workgroups = {{"LAB", "the lab"}, {"ANNEX", ""}};
  platform::SourceAnswer wsd;
  wsd.report = {"WS-Discovery", true, "WS-Discovery: 2 servers", 0};
  wsd.servers = {Server("ALPHA", "10.0.0.2", "WS-Discovery", "lab"), Server("10.0.0.9", "10.0.0.9", "WS-Discovery")};
  platform::SourceAnswer dnsSd;
  dnsSd.report = {"DNS-SD", true, "DNS-SD: 1 server", 0};
  dnsSd.servers = {Server("nas", "10.0.0.9", "DNS-SD"), Server("bravo", "10.0.0.3", "DNS-SD", "CORP", true)};
  const std::vector<platform::SourceAnswer> answers = {netbios, wsd, dnsSd};

  const DiscoveryResult merged = MergeAnswers(answers, "WORKGROUP");
  ASSERT_EQ(merged.servers.size(), 3u);
  EXPECT_EQ(merged.servers[1].name, "nas");  // the address took the announced name
  EXPECT_EQ(merged.servers[1].workgroup, "WORKGROUP");
  EXPECT_EQ(merged.servers[1].sources, (std::vector<std::string>{"WS-Discovery", "DNS-SD"}));
  ASSERT_EQ(merged.reports.size(), 3u);
  EXPECT_EQ(merged.reports[2].summary, "DNS-SD: 1 server");

  std::vector<std::string> names, comments;
  for (const platform::SurveyedWorkgroup& workgroup : MergeWorkgroups(answers, merged.servers)) {
    names.push_back(workgroup.name);
    comments.push_back(workgroup.comment);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"LAB", "ANNEX", "WORKGROUP", "CORP"}));
  EXPECT_EQ(comments, (std::vector<std::string>{"the lab", "", "", ""}));

  const std::vector<DiscoveredServer> inLab = ServersInWorkgroup(merged.servers, "Lab");
  ASSERT_EQ(inLab.size(), 1u);
  EXPECT_EQ(inLab[0].name, "ALPHA");
}

// As avahi-daemon resolved a Samba host's _smb._tcp in the test network: once per family.
const std::vector<DnsSdAnswer> kRecordedAnswers = {
    {"HOSTA", "hosta.local", "fe80::c8d1:9aff:fede:f47a", 1, 445},
    {"HOSTA", "hosta.local", "10.79.0.2", 1, 445},
};

TEST(DiscoveryMerge, DnsSdAnswersBecomeOneServerPerHostThatServesSmb) {
  DnsSdTally tally;
  // smbd listened on IPv4 only, as in the recording.
  const std::vector<DiscoveredServer> servers = DnsSdServers(kRecordedAnswers, {false, true}, tally);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].name, "hosta");
  EXPECT_EQ(servers[0].address, "10.79.0.2");
  EXPECT_EQ(servers[0].sources, std::vector<std::string>{"DNS-SD"});
  EXPECT_EQ(tally.services, 1);
  EXPECT_EQ(tally.withoutSmb, 0);

  DnsSdTally none;
  EXPECT_TRUE(DnsSdServers(kRecordedAnswers, {false, false}, none).empty());
  EXPECT_EQ(none.withoutSmb, 1);
}

TEST(DiscoveryMerge, DnsSdNamesFallBackFromHostToInstanceToAddress) {
  struct Case {
    DnsSdAnswer answer;
    const char* name;
  };
  const Case cases[] = {
      {{"Files", "nas.local", "10.0.0.2", 0, 445}, "nas"},
      {{"Kitchen NAS", "bad/host.local", "10.0.0.3", 0, 445}, "Kitchen NAS"},
      {{"a\\b", "c:d.local", "10.0.0.4", 0, 445}, "10.0.0.4"},
      {{"", "", "10.0.0.5", 0, 445}, "10.0.0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DnsSdTally tally;
    const std::vector<DiscoveredServer> servers = DnsSdServers({c.answer}, {true}, tally);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].name, c.name);
    EXPECT_EQ(tally.unusableNames, servers[0].name == servers[0].address ? 1 : 0);
  }
  DnsSdTally tally;
  EXPECT_TRUE(DnsSdServers({{"x", "x.local", "not an address", 0, 445}}, {true}, tally).empty());
}

TEST(DiscoveryMerge, ServersTxtLinesSayWhatWasFoundOrWhyNothing) {
  const auto start = ListeningWindow::Clock::now();
  // Nothing settled the first: it ran to its bound. The second's protocol said all was in.
  const ListeningWindow bound(start, std::chrono::milliseconds(1500), true);
  ListeningWindow settled(start, std::chrono::milliseconds(1500), true);
  settled.SettleAt(start + std::chrono::milliseconds(900));
  WsdTally silent;
  silent.interfaces = {"eth0 IPv4", "eth0 IPv6"};
  EXPECT_EQ(DescribeWsDiscovery({}, silent, bound), "no device answered on eth0 IPv4, eth0 IPv6 within 1500 ms");
  EXPECT_EQ(DescribeWsDiscovery({}, silent, settled),
            "no device answered on eth0 IPv4, eth0 IPv6 by the time every answer was due");

  WsdTally busy;
  busy.interfaces = {"eth0 IPv4"};
  busy.devices = 3;
  busy.withoutSmb = 1;
  busy.metadataUnread = 1;
  busy.counts.refusedXAddrs = 2;
  busy.counts.unrelated = 1;
  const std::vector<DiscoveredServer> found = {Server("ALPHA", "10.0.0.2", "WS-Discovery", "LAB"),
                                               Server("10.0.0.3", "10.0.0.3", "WS-Discovery", "CORP", true)};
  EXPECT_EQ(DescribeWsDiscovery(found, busy, settled),
            "2 servers: ALPHA at 10.0.0.2 (workgroup LAB), 10.0.0.3 (domain CORP); 3 devices answered on eth0 IPv4; "
            "1 without SMB on port 445; 1 whose metadata could not be read; 2 XAddrs refused (other host or "
            "scheme); 1 reply ignored (malformed, unrelated, late or too many)");

  EXPECT_EQ(DescribeDnsSd({}, DnsSdTally{}, bound), "no _smb._tcp service announced within 1500 ms");
  EXPECT_EQ(DescribeDnsSd({}, DnsSdTally{}, settled),
            "no _smb._tcp service announced (avahi-daemon reported all it knows)");
  DnsSdTally announced;
  announced.services = 2;
  announced.withoutSmb = 1;
  EXPECT_EQ(DescribeDnsSd({Server("nas", "10.0.0.5", "DNS-SD")}, announced, bound),
            "1 server: nas at 10.0.0.5; 2 _smb._tcp services announced; 1 without SMB on port 445");

  std::vector<DiscoveredServer> many;
  for (int i = 0; i < 10; ++i) many.push_back(Server("S" + std::to_string(i), "10.0.0." + std::to_string(i), "x"));
  EXPECT_NE(ListServers(many).find("S7 at 10.0.0.7 and 2 more"), std::string::npos);
}

}  // namespace
