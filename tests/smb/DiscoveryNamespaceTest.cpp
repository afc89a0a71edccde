// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>

#include "platform/smb/SmbNetwork.h"
#include "platform/discovery/Discovery.h"
#include "harness/DiscoveryLab.h"

// Discovery against real peers: wsdd, smbd and avahi-daemon in namespaces that the test builds,
// with the discovery itself run from inside the client namespace.
namespace {

using platform::discovery::DiscoveredServer;
using platform::discovery::DiscoveryOptions;
using platform::discovery::DiscoveryResult;

struct Found {
  std::vector<DiscoveredServer> servers;
  std::map<std::string, platform::discovery::DiscoverySourceReport> reports;
  int elapsedMilliseconds = 0;
};

// Results cross the process boundary as tab-separated lines; names from the lab carry no tabs.
std::string Serialise(const DiscoveryResult& result, int elapsedMilliseconds) {
  std::ostringstream out;
  out << "T\t" << elapsedMilliseconds << "\n";
  for (const DiscoveredServer& server : result.servers) {
    out << "S\t" << server.name << "\t" << server.address << "\t" << server.workgroup << "\t" << server.isDomain << "\t";
    for (const std::string& source : server.sources) out << source << ",";
    out << "\n";
  }
  for (const auto& report : result.reports)
    out << "R\t" << report.source << "\t" << report.ran << "\t" << report.summary << "\n";
  return out.str();
}

Found Parse(const std::string& text) {
  Found found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() == 2 && fields[0] == "T") found.elapsedMilliseconds = std::stoi(fields[1]);
    if (fields.size() == 6 && fields[0] == "S") {
      DiscoveredServer server{fields[1], fields[2], fields[3], fields[4] == "1", {}, {}};
      std::istringstream sources(fields[5]);
      for (std::string source; std::getline(sources, source, ',');) server.sources.push_back(source);
      found.servers.push_back(server);
    }
    if (fields.size() == 4 && fields[0] == "R")
      found.reports[fields[1]] = platform::discovery::DiscoverySourceReport{fields[1], fields[2] == "1", fields[3], 0};
  }
  return found;
}

using Discover = DiscoveryResult (*)(const DiscoveryOptions&);

class DiscoveryNamespaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string reason;
    if (!DiscoveryLab::Available(reason, true)) {
      skipReason_ = reason;
      return;
    }
    lab_ = std::make_unique<DiscoveryLab>(
        std::vector<LabHost>{
            {"ALPHA", "LABGROUP", false, true, true, true, false},    // SMB, WS-Discovery and DNS-SD
            {"BRAVO", "LABDOM", true, true, true, false, false},      // SMB in a domain, WS-Discovery
            {"CHARLIE", "LABGROUP", false, false, true, false, false},// WS-Discovery without SMB
            {"DELTA", "LABGROUP", false, true, false, true, false},   // SMB announced by DNS-SD only
            {"ECHO", "LABGROUP", false, true, true, false, true},     // answers probes, drops all TCP
            {"FOXTROT", "LABGROUP", false, false, false, false, false},// dead: an address, nothing else
            {"GOLF", "LABGROUP", false, false, false, true, false},   // DNS-SD without SMB
        },
        true);
    std::string error;
    if (!lab_->Start(error)) {
      startError_ = error;
      lab_.reset();
    }
  }
  static void TearDownTestSuite() { lab_.reset(); }

  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_TRUE(lab_) << startError_;
  }

  static Found Run(Discover discover, const DiscoveryOptions& options) {
    std::string output;
    const bool ran = lab_->RunInClient(
        [&] {
          const auto start = std::chrono::steady_clock::now();
          const DiscoveryResult result = discover(options);
          const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start).count();
          return Serialise(result, static_cast<int>(elapsed));
        },
        30000, output);
    EXPECT_TRUE(ran) << "the discovery child failed or ran past its bound";
    return Parse(output);
  }

  static int Bound(const DiscoveryOptions& options) {
    // The window, a resolve, then the metadata read and the port check side by side, and slack
    // for a loaded machine.
    return options.windowMilliseconds + options.resolveTimeoutMilliseconds +
           std::max(options.httpTimeoutMilliseconds, options.smbCheckTimeoutMilliseconds) + 1500;
  }

  static inline std::unique_ptr<DiscoveryLab> lab_;
  static inline std::string skipReason_;
  static inline std::string startError_;
};

std::string Summary(const Found& found, const std::string& source) {
  const auto report = found.reports.find(source);
  return report == found.reports.end() ? "(no report)" : report->second.summary;
}

const DiscoveredServer* Named(const Found& found, const std::string& name) {
  const DiscoveredServer* match = nullptr;
  for (const DiscoveredServer& server : found.servers)
    if (server.name == name) match = &server;
  return match;
}

TEST_F(DiscoveryNamespaceTest, FindsExactlyTheSmbHostsEachOnceWithinTheBound) {
  DiscoveryOptions options;
  options.defaultWorkgroup = "WORKGROUP";
  const Found found = Run(platform::discovery::DiscoverServers, options);

  ASSERT_EQ(found.servers.size(), 3u) << Summary(found, "WS-Discovery") << "\n" << Summary(found, "DNS-SD");
  struct Expected {
    const char* name;
    const char* workgroup;
    bool isDomain;
    std::vector<std::string> sources;
  };
  const Expected expected[] = {
      {"ALPHA", "LABGROUP", false, {"WS-Discovery", "DNS-SD"}},
      // wsdd writes a domain member's name in lower case.
      {"bravo", "LABDOM", true, {"WS-Discovery"}},
      {"delta", "WORKGROUP", false, {"DNS-SD"}},
  };
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.name);
    const DiscoveredServer* server = Named(found, want.name);
    ASSERT_NE(server, nullptr);
    std::string upper = want.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(server->address, lab_->AddressOf(upper));
    EXPECT_EQ(server->workgroup, want.workgroup);
    EXPECT_EQ(server->isDomain, want.isDomain);
    EXPECT_EQ(server->sources, want.sources);
  }
  EXPECT_GE(found.elapsedMilliseconds, options.windowMilliseconds);
  EXPECT_LE(found.elapsedMilliseconds, Bound(options));
  EXPECT_TRUE(found.reports.at("WS-Discovery").ran);
  EXPECT_TRUE(found.reports.at("DNS-SD").ran);
}

TEST_F(DiscoveryNamespaceTest, WsDiscoveryOffersOnlyHostsAnsweringOnPort445) {
  DiscoveryOptions options;
  options.windowMilliseconds = 1000;
  options.httpTimeoutMilliseconds = 600;
  options.smbCheckTimeoutMilliseconds = 600;
  const Found found = Run(platform::discovery::DiscoverWithWsDiscovery, options);

  std::vector<std::string> names;
  for (const DiscoveredServer& server : found.servers) names.push_back(server.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "bravo"}));
  const std::string& summary = Summary(found, "WS-Discovery");
  // CHARLIE refuses 445, ECHO never completes a connection: both answered, neither is offered.
  EXPECT_NE(summary.find("4 devices answered"), std::string::npos) << summary;
  EXPECT_NE(summary.find("2 without SMB on port 445"), std::string::npos) << summary;
  EXPECT_NE(summary.find("1 whose metadata could not be read"), std::string::npos) << summary;
  EXPECT_LE(found.elapsedMilliseconds, Bound(options));
}

TEST_F(DiscoveryNamespaceTest, DnsSdNamesAnnouncedHostsThatServeSmb) {
  DiscoveryOptions options;
  const Found found = Run(platform::discovery::DiscoverWithDnsSd, options);

  std::vector<std::string> names;
  for (const DiscoveredServer& server : found.servers) names.push_back(server.name);
  std::sort(names.begin(), names.end());
  // GOLF is announced but serves nothing on 445.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "delta"})) << Summary(found, "DNS-SD");
  EXPECT_NE(Summary(found, "DNS-SD").find("3 _smb._tcp services announced"), std::string::npos)
      << Summary(found, "DNS-SD");
}

TEST_F(DiscoveryNamespaceTest, DnsSdSaysSoWhenNoDaemonAnswers) {
  std::string output;
  ASSERT_TRUE(DiscoveryLab::RunIn(
      lab_->ClientNamespace(),
      [] { return Serialise(platform::discovery::DiscoverWithDnsSd(DiscoveryOptions{}), 0); }, 10000, output,
      {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/tollvane-bus"}));
  const Found found = Parse(output);
  EXPECT_TRUE(found.servers.empty());
  EXPECT_FALSE(found.reports.at("DNS-SD").ran);
  EXPECT_EQ(Summary(found, "DNS-SD"), "DNS-SD: avahi-daemon is not running");
}

}  // namespace

namespace {

// BRAVO announces itself only through WS-Discovery: no NetBIOS name service, no DNS entry. A
// location typed before any search has met it must still reach it.
TEST_F(DiscoveryNamespaceTest, ATypedServerThatOnlyDiscoveryKnowsIsReached) {
  std::string output;
  const bool ran = lab_->RunInClient(
      [] {
        auto lookUp = [](platform::smb::ServerDiscovery discovery) {
          platform::smb::SmbOptions options;
          options.discovery = discovery;
          std::string error;
          const auto backend = platform::smb::CreateSmbNetwork(error, options);
          if (!backend) return "no backend: " + error;
          return std::to_string(backend->FindFirst("\\\\BRAVO\\data\\Suite\\Client\\WIN.version"));
        };
        return lookUp(platform::smb::ServerDiscovery::Off) + " " +
               lookUp(platform::smb::ServerDiscovery::LocalLink);
      },
      30000, output);
  ASSERT_TRUE(ran) << output;
  const size_t blank = output.find(' ');
  ASSERT_NE(blank, std::string::npos) << output;
  EXPECT_EQ(output.substr(0, blank), "53") << "without discovery the name is unknown";
  EXPECT_NE(output.substr(blank + 1), "53") << "discovery gave the name its address";
}

}  // namespace
