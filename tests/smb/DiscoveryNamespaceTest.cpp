// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>

#include "app/LocatorApp.h"
#include "system/System.h"
#include "network/smb/SmbNetwork.h"
#include "network/discovery/Discovery.h"
#include "search/NetSearchJob.h"
#include "harness/DiscoveryLab.h"
#include "harness/SmbServer.h"
#include "smb/DiscoveryChild.h"
#include "support/TempDir.h"

// Discovery against real peers: smbd, avahi-daemon and each WS-Discovery daemon Debian ships
// (wsdd, wsdd2) in namespaces that the test builds, with discovery, searches and proofs run from
// inside the client namespace.
namespace {

using namespace discoverytest;
using platform::discovery::DiscoveryOptions;

using Discover = DiscoveryResult (*)(const DiscoveryOptions&);

// One network per WS-Discovery daemon, built on first use and removed when the program ends; both
// can be up at once.
// The same hosts either way, except that wsdd2 cannot announce a domain: BRAVO is then in
// workgroup LABDOM.
struct LabEntry {
  std::unique_ptr<DiscoveryLab> lab;
  std::string error;
};

std::map<WsdImplementation, LabEntry>& Labs() {
  static std::map<WsdImplementation, LabEntry> labs;
  return labs;
}

class LabsEnvironment : public testing::Environment {
 public:
  void TearDown() override { Labs().clear(); }
};

[[maybe_unused]] testing::Environment* const labsEnvironment = testing::AddGlobalTestEnvironment(new LabsEnvironment);

DiscoveryLab* LabFor(WsdImplementation implementation, std::string& error) {
  auto found = Labs().find(implementation);
  if (found == Labs().end()) {
    const WsdImplementation w = implementation;
    const bool domain = implementation == WsdImplementation::Wsdd;
    LabEntry entry;
    entry.lab = std::make_unique<DiscoveryLab>(
        std::vector<LabHost>{
            {"ALPHA", "LABGROUP", false, true, true, true, false, w},     // SMB, WS-Discovery and DNS-SD
            {"BRAVO", "LABDOM", domain, true, true, false, false, w},     // SMB (in a domain), WS-Discovery
            {"CHARLIE", "LABGROUP", false, false, true, false, false, w}, // WS-Discovery without SMB
            {"DELTA", "LABGROUP", false, true, false, true, false, w},    // SMB announced by DNS-SD only
            {"ECHO", "LABGROUP", false, true, true, false, true, w},      // answers probes, drops all TCP
            {"FOXTROT", "LABGROUP", false, false, false, false, false, w},// dead: an address, nothing else
            {"GOLF", "LABGROUP", false, false, false, true, false, w},    // DNS-SD without SMB
        },
        true);
    if (!entry.lab->Start(entry.error)) entry.lab.reset();
    // The marker, under the home directory the searches and proofs below use.
    if (entry.lab)
      for (const char* host : {"ALPHA", "BRAVO", "DELTA"})
        smbtest::WriteFile(entry.lab->ShareDirectory(host) + "/Suite/Client/WIN.version", "1");
    found = Labs().emplace(implementation, std::move(entry)).first;
  }
  error = found->second.error;
  return found->second.lab.get();
}

// What each daemon makes of the same hosts.
struct Daemon {
  const char* name;
  WsdImplementation implementation;
  // wsdd writes a domain member's name in lower case; wsdd2 knows no domains.
  const char* bravo;
  bool bravoInDomain;
};

void PrintTo(const Daemon& daemon, std::ostream* out) { *out << daemon.name; }

const Daemon kDaemons[] = {
    {"wsdd", WsdImplementation::Wsdd, "bravo", true},
    {"wsdd2", WsdImplementation::Wsdd2, "BRAVO", false},
};

class DiscoveryNamespaceTest : public ::testing::TestWithParam<Daemon> {
 protected:
  void SetUp() override {
    std::string reason;
    if (!DiscoveryLab::Available(reason, true, GetParam().implementation == WsdImplementation::Wsdd2))
      GTEST_SKIP() << reason;
    std::string error;
    lab_ = LabFor(GetParam().implementation, error);
    ASSERT_NE(lab_, nullptr) << error;
  }

  Found Run(Discover discover, const DiscoveryOptions& options) const {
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

  DiscoveryLab* lab_ = nullptr;
};

TEST_P(DiscoveryNamespaceTest, FindsExactlyTheSmbHostsEachOnceWithinTheBound) {
  DiscoveryOptions options;
  options.defaultWorkgroup = "WORKGROUP";
  const Found found = Run(platform::discovery::DiscoverServers, options);

  ASSERT_EQ(found.servers.size(), 3u) << Summary(found, "WS-Discovery") << "\n" << Summary(found, "DNS-SD");
  struct Expected {
    std::string name;
    const char* host;
    const char* workgroup;
    bool isDomain;
    std::vector<std::string> sources;
  };
  const Expected expected[] = {
      {"ALPHA", "ALPHA", "LABGROUP", false, {"WS-Discovery", "DNS-SD"}},
      {GetParam().bravo, "BRAVO", "LABDOM", GetParam().bravoInDomain, {"WS-Discovery"}},
      {"delta", "DELTA", "WORKGROUP", false, {"DNS-SD"}},
  };
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.name);
    const DiscoveredServer* server = Named(found, want.name);
    ASSERT_NE(server, nullptr) << Summary(found, "WS-Discovery");
    EXPECT_EQ(server->address, lab_->AddressOf(want.host));
    EXPECT_EQ(server->workgroup, want.workgroup);
    EXPECT_EQ(server->isDomain, want.isDomain);
    EXPECT_EQ(server->sources, want.sources);
  }
  // Every peer here answers within the protocols' bounds, so each source's window closed when
  // its protocol said every answer was in, not at the window's bound.
  for (const char* source : {"WS-Discovery", "DNS-SD"})
    EXPECT_EQ(found.reports.at(source).listening, platform::ListeningEnd::Settled) << source;
  EXPECT_LE(found.elapsedMilliseconds, Bound(options));
  EXPECT_TRUE(found.reports.at("WS-Discovery").ran);
  EXPECT_TRUE(found.reports.at("DNS-SD").ran);
  EXPECT_EQ(Summary(found, "WS-Discovery").find("refused"), std::string::npos) << Summary(found, "WS-Discovery");
}

TEST_P(DiscoveryNamespaceTest, WsDiscoveryOffersOnlyHostsAnsweringOnPort445) {
  DiscoveryOptions options;
  options.windowMilliseconds = 1000;
  options.httpTimeoutMilliseconds = 600;
  options.smbCheckTimeoutMilliseconds = 600;
  const Found found = Run(platform::discovery::DiscoverWithWsDiscovery, options);

  std::vector<std::string> names;
  for (const DiscoveredServer& server : found.servers) names.push_back(server.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", GetParam().bravo}));
  const std::string& summary = Summary(found, "WS-Discovery");
  // CHARLIE refuses 445, ECHO never completes a connection: both answered, neither is offered.
  EXPECT_NE(summary.find("4 devices answered"), std::string::npos) << summary;
  EXPECT_NE(summary.find("2 without SMB on port 445"), std::string::npos) << summary;
  EXPECT_NE(summary.find("1 whose metadata could not be read"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("named by address"), std::string::npos) << summary;
  EXPECT_LE(found.elapsedMilliseconds, Bound(options));
}

// A whole search from the client, as the worker runs it: every marker share is proven once,
// under the name its server announced.
TEST_P(DiscoveryNamespaceTest, ASearchProvesEachMarkerShareOnceByName) {
  TempDir output;
  ::chmod(output.Path().c_str(), 0755);
  std::string finds;
  const bool ran = lab_->RunInClient(
      [&] {
        std::string error;
        auto backend = platform::smb::CreateSmbNetwork(error);
        if (!backend) return "no backend: " + error;
        platform::System system(std::move(backend));
        CLocatorApp app(system);
        app.m_strHomeDir = "/opt/q/Suite/Client";
        app.m_strMarker = kDefaultMarker;
        CurrentDirectoryScope scope(output.Path());
        CNetSearchJob job;
        job.m_bLogServers = 1;
        job.m_nPlatformId = 2;
        job.Run();
        std::string text;
        for (int index = 0; index < job.m_nCount; ++index) text += job.m_strResults[static_cast<size_t>(index)] + "\n";
        return text;
      },
      60000, finds);
  ASSERT_TRUE(ran) << finds;
  std::vector<std::string> proven;
  std::istringstream lines(finds);
  for (std::string line; std::getline(lines, line);) proven.push_back(line);
  std::sort(proven.begin(), proven.end());
  std::vector<std::string> expected{"\\\\ALPHA\\pub", "\\\\" + std::string(GetParam().bravo) + "\\pub",
                                    "\\\\delta\\pub"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(proven, expected) << output.Read("servers.txt");
}

// BRAVO announces itself only through WS-Discovery: no NetBIOS name service, no DNS entry. A
// location typed before any search has met it must still be proven.
TEST_P(DiscoveryNamespaceTest, ATypedServerThatOnlyDiscoveryKnowsIsReached) {
  std::string output;
  const bool ran = lab_->RunInClient(
      [] {
        auto prove = [](platform::gate::ServerDiscovery discovery) {
          platform::gate::SmbOptions options;
          options.discovery = discovery;
          std::string error;
          auto backend = platform::smb::CreateSmbNetwork(error, options);
          if (!backend) return "no backend: " + error;
          const uint32_t found = backend->FindFirst("\\\\BRAVO\\pub\\Suite\\Client\\WIN.version");
          platform::System system(std::move(backend));
          CLocatorApp app(system);
          app.m_strHomeDir = "/opt/q/Suite/Client";
          app.m_strMarker = kDefaultMarker;
          return std::to_string(found) + "," + std::to_string(app.ValidateLocation("\\\\BRAVO\\pub"));
        };
        return prove(platform::gate::ServerDiscovery::Off) + " " + prove(platform::gate::ServerDiscovery::LocalLink);
      },
      30000, output);
  ASSERT_TRUE(ran) << output;
  EXPECT_EQ(output, "53,0 0,1") << "without discovery the name is unknown; with it, the location is proven";
}

// Both daemons' networks are up together, and their cases alternate.
std::string DaemonName(const ::testing::TestParamInfo<Daemon>& row) { return row.param.name; }
INSTANTIATE_TEST_SUITE_P(Daemons, DiscoveryNamespaceTest, ::testing::ValuesIn(kDaemons), DaemonName);

// Two machines cloned from one image (a VM template, containers sharing a boot id) and booted in
// the same second: wsdd2 gives them one endpoint identity and the same MessageIDs. Their names,
// read from each one's metadata, keep them apart.
TEST(ClonedWsdd2Test, BothClonesAreFound) {
  std::string reason;
  if (!DiscoveryLab::Available(reason, false, true)) GTEST_SKIP() << reason;
  constexpr const char* kImage = "5eedc10e5eedc10e5eedc10e5eedc10e";
  LabHost hotel{"HOTEL", "LABGROUP", false, true, true, false, false, WsdImplementation::Wsdd2};
  hotel.machineId = kImage;
  LabHost india = hotel;
  india.name = "INDIA";
  DiscoveryLab lab({hotel, india}, false);
  std::string error;
  ASSERT_TRUE(lab.Start(error)) << error;
  DiscoveryOptions options;
  options.windowMilliseconds = 1000;
  std::string output;
  ASSERT_TRUE(lab.RunInClient(
      [&] { return Serialise(platform::discovery::DiscoverWithWsDiscovery(options), 0); }, 30000, output));
  const Found found = Parse(output);
  std::vector<std::string> names;
  for (const DiscoveredServer& server : found.servers) names.push_back(server.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HOTEL", "INDIA"})) << Summary(found, "WS-Discovery");
  for (const char* host : {"HOTEL", "INDIA"})
    if (const DiscoveredServer* server = Named(found, host)) {
      EXPECT_EQ(server->address, lab.AddressOf(host));
    }
}

// DNS-SD does not depend on the WS-Discovery daemon: asked on one network only.
class DnsSdNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!DiscoveryLab::Available(reason, true)) GTEST_SKIP() << reason;
    std::string error;
    lab_ = LabFor(WsdImplementation::Wsdd, error);
    ASSERT_NE(lab_, nullptr) << error;
  }
  DiscoveryLab* lab_ = nullptr;
};

TEST_F(DnsSdNamespaceTest, NamesAnnouncedHostsThatServeSmb) {
  std::string output;
  ASSERT_TRUE(lab_->RunInClient([] { return Serialise(platform::discovery::DiscoverWithDnsSd(DiscoveryOptions{}), 0); },
                                30000, output));
  const Found found = Parse(output);
  std::vector<std::string> names;
  for (const DiscoveredServer& server : found.servers) names.push_back(server.name);
  std::sort(names.begin(), names.end());
  // GOLF is announced but serves nothing on 445.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "delta"})) << Summary(found, "DNS-SD");
  EXPECT_NE(Summary(found, "DNS-SD").find("3 _smb._tcp services announced"), std::string::npos)
      << Summary(found, "DNS-SD");
}

TEST_F(DnsSdNamespaceTest, SaysSoWhenNoDaemonAnswers) {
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
