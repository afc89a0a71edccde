// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "network/discovery/DirectoryEntries.h"
#include "network/discovery/DnsSrv.h"
#include "network/discovery/ServerMerge.h"

// What a domain's DNS and directory answer, read as outside input: SRV messages built byte by
// byte (compression, the "." target, other record types, truncation), the directory's values
// (dNSHostName, uNCName) and the answer they make, and how the directory's DNS names meet the
// short names that WS-Discovery announces.
namespace {

using platform::DiscoveredServer;
using platform::discovery::DirectoryAnswer;
using platform::discovery::DirectoryFindings;
using platform::discovery::ParseSrvAnswer;
using platform::discovery::SrvTarget;

// A DNS answer message for _ldap._tcp.dc._msdcs.ad.example with the given answer records.
class DnsMessage {
 public:
  explicit DnsMessage(uint16_t answers) {
    bytes_ = {0x12, 0x34, 0x81, 0x80, 0, 1, static_cast<uint8_t>(answers >> 8), static_cast<uint8_t>(answers), 0, 0, 0, 0};
    Name("_ldap._tcp.dc._msdcs.ad.example");
    Word(33);
    Word(1);
  }
  // An SRV record for the question's name (a pointer to offset 12) with the target written out,
  // or, with compressTarget, as "dc1" plus a pointer to "ad.example" in the question.
  DnsMessage& Srv(uint16_t priority, uint16_t weight, uint16_t port, const std::string& target,
                  bool compressTarget = false, uint16_t type = 33) {
    bytes_.insert(bytes_.end(), {0xC0, 12});
    Word(type);
    Word(1);
    bytes_.insert(bytes_.end(), {0, 0, 0x0E, 0x10});
    std::vector<uint8_t> data;
    std::swap(bytes_, data);
    Word(priority);
    Word(weight);
    Word(port);
    if (compressTarget) {
      Label(target);
      bytes_.insert(bytes_.end(), {0xC0, static_cast<uint8_t>(12 + 1 + 5 + 1 + 4 + 1 + 2 + 1 + 6)});
    } else {
      Name(target);
    }
    std::swap(bytes_, data);
    Word(static_cast<uint16_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  std::vector<uint8_t> Bytes() const { return bytes_; }

 private:
  void Word(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    bytes_.push_back(static_cast<uint8_t>(value));
  }
  void Label(const std::string& label) {
    bytes_.push_back(static_cast<uint8_t>(label.size()));
    bytes_.insert(bytes_.end(), label.begin(), label.end());
  }
  void Name(const std::string& name) {
    size_t start = 0;
    while (start < name.size()) {
      const size_t dot = name.find('.', start);
      const size_t end = dot == std::string::npos ? name.size() : dot;
      Label(name.substr(start, end - start));
      start = end + 1;
    }
    bytes_.push_back(0);
  }
  std::vector<uint8_t> bytes_;
};

std::vector<std::string> Hosts(const std::vector<SrvTarget>& targets) {
  std::vector<std::string> hosts;
  for (const SrvTarget& target : targets) hosts.push_back(target.host + ":" + std::to_string(target.port));
  return hosts;
}

TEST(DirectoryAnswers, SrvRecordsAreOrderedByPriorityThenWeightAndCheckedOneByOne) {
  const std::vector<uint8_t> message = DnsMessage(5)
                                           .Srv(10, 50, 389, "dc2.ad.example")
                                           .Srv(0, 100, 389, "dc1", true)
                                           .Srv(0, 200, 3268, "gc.ad.example")
                                           .Srv(0, 0, 389, "")                    // "." : no such service
                                           .Srv(0, 0, 389, "txt.ad.example", false, 16)  // not an SRV record
                                           .Bytes();
  EXPECT_EQ(Hosts(ParseSrvAnswer(message.data(), message.size())),
            (std::vector<std::string>{"gc.ad.example:3268", "dc1.ad.example:389", "dc2.ad.example:389"}));
}

TEST(DirectoryAnswers, MalformedSrvMessagesGiveNoTarget) {
  const std::vector<uint8_t> whole = DnsMessage(1).Srv(0, 0, 389, "dc1.ad.example").Bytes();
  for (size_t length = 0; length < whole.size(); ++length)
    EXPECT_TRUE(ParseSrvAnswer(whole.data(), length).empty()) << "cut at " << length;
  // A target that points at itself would loop; one that is no host name is refused.
  std::vector<uint8_t> loop = DnsMessage(1).Srv(0, 0, 389, "x").Bytes();
  loop[loop.size() - 3] = 0xC0;
  loop[loop.size() - 2] = static_cast<uint8_t>(loop.size() - 3);
  EXPECT_TRUE(ParseSrvAnswer(loop.data(), loop.size()).empty());
  const std::vector<uint8_t> odd = DnsMessage(1).Srv(0, 0, 389, "dc_1.ad.example").Bytes();
  EXPECT_TRUE(ParseSrvAnswer(odd.data(), odd.size()).empty());
  const std::vector<uint8_t> portless = DnsMessage(1).Srv(0, 0, 0, "dc1.ad.example").Bytes();
  EXPECT_TRUE(ParseSrvAnswer(portless.data(), portless.size()).empty());
}

TEST(DirectoryAnswers, PublishedFoldersNameAServerAndAShare) {
  struct Row {
    const char* uncName;
    const char* server;  // nullptr: refused
    const char* share;
  };
  const Row rows[] = {
      {"\\\\fs1.ad.example\\Files", "fs1.ad.example", "Files"},
      {"  \\\\FS1\\Apps\\Suite\\Client ", "FS1", "Apps"},
      {"\\\\fs1\\Hidden$", "fs1", "Hidden$"},
      {"\\\\fs1", nullptr, nullptr},
      {"\\\\fs1\\", nullptr, nullptr},
      {"//fs1/Files", nullptr, nullptr},
      {"C:\\Files", nullptr, nullptr},
      {"\\\\fs1\\Fi|les", nullptr, nullptr},
      {"\\\\fs1:445\\Files", nullptr, nullptr},
      {"\\\\f\x01s\\Files", nullptr, nullptr},
      {"\\\\averyveryveryveryveryveryveryveryveryveryveryveryveryverylongname\\Files", nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uncName);
    const auto folder = platform::discovery::FolderFromUncName(row.uncName);
    ASSERT_EQ(folder.has_value(), row.server != nullptr);
    if (!folder) continue;
    EXPECT_EQ(folder->server, row.server);
    EXPECT_EQ(folder->share, row.share);
  }
}

TEST(DirectoryAnswers, TheAnswerNamesEachServerOnceByItsDnsName) {
  DirectoryFindings findings;
  findings.realm = "AD.EXAMPLE";
  findings.controller = "dc1.ad.example";
  findings.dnsHostNames = {"DC1.ad.example", "fs1.ad.example.", "dc1.ad.example", "10.0.0.5", "bad name", ""};
  findings.uncNames = {"\\\\fs1.ad.example\\Files", "\\\\FS1.AD.EXAMPLE\\files", "\\\\nas.ad.example\\Apps", "junk"};
  const platform::SourceAnswer answer = DirectoryAnswer(findings, 12);
  ASSERT_EQ(answer.servers.size(), 3u);
  EXPECT_EQ(answer.servers[0].name, "dc1.ad.example");
  EXPECT_EQ(answer.servers[1].name, "fs1.ad.example");
  EXPECT_EQ(answer.servers[1].shares, std::vector<std::string>{"Files"});
  EXPECT_EQ(answer.servers[2].name, "nas.ad.example");
  for (const DiscoveredServer& server : answer.servers) {
    EXPECT_EQ(server.address, "");
    EXPECT_EQ(server.workgroup, "AD.EXAMPLE");
    EXPECT_TRUE(server.isDomain);
    EXPECT_EQ(server.sources, std::vector<std::string>{"Directory"});
  }
  EXPECT_EQ(answer.report.summary,
            "Directory: 2 computers and 2 published shared folders in AD.EXAMPLE (from dc1.ad.example); "
            "4 values refused (not a usable name or path)");
  EXPECT_TRUE(answer.report.ran);
}

// WS-Discovery announces dc1; the directory knows dc1.ad.example: one server, by its DNS name,
// whichever answered first. A .local name is no DNS name of that kind.
TEST(DirectoryAnswers, AShortNameFoldsIntoTheDnsNameItBegins) {
  std::vector<DiscoveredServer> servers = {{"dc1", "10.0.0.10", "ADLAB", true, {"WS-Discovery"}, ""},
                                           {"nas", "10.0.0.20", "WG", false, {"DNS-SD"}, ""}};
  platform::discovery::MergeServers(servers, {{"dc1.ad.example", "", "AD.EXAMPLE", true, {"Directory"}, "", {"Apps"}},
                                              {"nas.local", "", "", false, {"DNS-SD"}, ""},
                                              {"dc10.ad.example", "", "AD.EXAMPLE", true, {"Directory"}, ""}});
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0].name, "dc1.ad.example");
  EXPECT_EQ(servers[0].address, "10.0.0.10");
  EXPECT_EQ(servers[0].workgroup, "ADLAB");
  EXPECT_EQ(servers[0].sources, (std::vector<std::string>{"WS-Discovery", "Directory"}));
  EXPECT_EQ(servers[0].shares, std::vector<std::string>{"Apps"});
  EXPECT_EQ(servers[1].name, "nas");
  EXPECT_EQ(servers[2].name, "dc10.ad.example");
}

}  // namespace
