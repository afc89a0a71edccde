// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "smb/SharedNetLab.h"
#include "harness/KeyringDaemon.h"
#include "harness/SmbServer.h"
#include "support/TempDir.h"

// A whole search over the namespace network: the walk, the share listings, the probes and the
// proofs, through the real backend inside the client's namespace.
namespace {

// The shared namespace network, once per test program.
class SearchNetwork : public testing::Test {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: network namespaces, a bridge, smbd";
    std::string error;
    lab_ = smbtest::SharedNetLab(error);
    ASSERT_NE(lab_, nullptr) << error;
  }

  smbtest::NetLab* lab_ = nullptr;
};

TEST_F(SearchNetwork, FindsExactlyTheProvenLocationsAndPaysForASilentServerOnce) {
  smbtest::WriteFile(lab_->ShareDirectory("ALPHA", "Quenlith") + "/Suite/Client/WIN.version", "1");
  smbtest::WriteFile(lab_->ShareDirectory("BETA", "Quenlit$") + "/Suite/Client/WIN.version", "1");
  smbtest::WriteFile(lab_->ShareDirectory("BETA", "Data") + "/Other/Client/WIN.version", "1");

  TempDir output;
  ::chmod(output.Path().c_str(), 0755);
  const smbtest::CommandResult run = smbtest::RunClientTest(
      *lab_, "Search", {"TOLLVANE_NETLAB_SEARCH=" + output.Path(), "TOLLVANE_NETLAB_TIMED_HOST=DELTA"});
  ASSERT_EQ(run.exitCode, 0) << run.output;

  std::vector<std::string> finds;
  long elapsed = -1, silentMilliseconds = -1;
  int silentCalls = 0;
  std::istringstream lines(output.Read("finds.txt"));
  for (std::string kind; lines >> kind;) {
    if (kind == "find") {
      std::string location;
      lines >> location;
      finds.push_back(location);
    } else if (kind == "elapsed") {
      lines >> elapsed;
    } else if (kind == "timed") {
      lines >> silentMilliseconds >> silentCalls;
    }
  }
  std::sort(finds.begin(), finds.end());
  // The listing of ALPHA proves its share; the walk then meets the share again and proves it
  // once more under its upper-cased name: the probe does not compare with earlier finds.
  EXPECT_EQ(finds, (std::vector<std::string>{"\\\\ALPHA\\QUENLITH", "\\\\ALPHA\\Quenlith",
                                             "\\\\BETA\\Quenlit$"}));
  // DELTA is asked four times (its listing, two probes, its own level) and costs one broadcast
  // lookup (0.75 s), since the verdict is kept.
  EXPECT_GE(silentCalls, 4);
  EXPECT_LT(silentMilliseconds, 1500);
  EXPECT_GT(elapsed, 0);
  EXPECT_LT(elapsed, 15000);

  const std::string servers = output.Read("servers.txt");
  // Before the tree, one line per source of servers: what each found, or why nothing.
  EXPECT_EQ(servers.rfind("NetBIOS browsing: 1 workgroup: TOLLNET\n", 0), 0u) << servers;
  const size_t tree = servers.find("unknow cont  Samba Network (Samba Network)\n");
  ASSERT_NE(tree, std::string::npos) << servers;
  EXPECT_NE(servers.substr(0, tree).find("\nWS-Discovery: "), std::string::npos) << servers;
  EXPECT_NE(servers.substr(0, tree).find("\nDNS-SD: "), std::string::npos) << servers;
  EXPECT_NE(servers.find("domain cont    TOLLNET (Samba Network)\n"), std::string::npos) << servers;
  EXPECT_NE(servers.find("server cont      \\\\DELTA (Samba Network)\n"), std::string::npos) << servers;
  EXPECT_NE(servers.find("Looking at directory: \\\\BETA\\Quenlit$ \n"), std::string::npos) << servers;
  std::cerr << "search took " << elapsed << " ms, DELTA " << silentMilliseconds << " ms in "
            << silentCalls << " calls\n";
}

// What a search in the client's namespace left in its directory.
struct ClientSearch {
  std::string serversLog;
  std::string errorLog;
  std::string standardOutput;
  std::string finds;  // in the order found
};

// backend: "TOLLVANE_NETLAB_CONCURRENCY=N" or "TOLLVANE_NETLAB_HELPERS=N" (see NetLabClient);
// bus: the session bus that the search's keyring lookups go to.
ClientSearch SearchInClient(const smbtest::NetLab& lab, const std::string& backend,
                            const std::string& bus) {
  TempDir output;
  ::chmod(output.Path().c_str(), 0755);
  const smbtest::CommandResult run = smbtest::RunClientTest(
      lab, "Search",
      {"TOLLVANE_NETLAB_SEARCH=" + output.Path(), "TOLLVANE_NETLAB_TIMED_HOST=DELTA", backend,
       "DBUS_SESSION_BUS_ADDRESS=" + bus});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::string finds;
  std::istringstream lines(output.Read("finds.txt"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("find\t", 0) == 0) finds += line + "\n";
  return {output.Read("servers.txt"), output.Read("ERROR.log"), output.Read("stdout.txt"), finds};
}

// The same search with eight servers worked on at once, against the real servers: through
// libsmbclient in the process (which serves one call at a time behind its lock, and so may claim
// more) and through one and eight network helpers, against one call at a time in the process.
// The same bytes in both logs and on standard output, the same finds in the same order. BETA's
// Private refuses the guest, and an empty keyring has nothing for it: ERROR.log says so under the
// proof that was refused, though BETA's work, and ALPHA's print queue, run beside other servers'
// on any helper.
TEST_F(SearchNetwork, ManyCallsAtOnceLeaveTheSameBytes) {
  smbtest::WriteFile(lab_->ShareDirectory("ALPHA", "Quenlith") + "/Suite/Client/WIN.version", "1");
  smbtest::WriteFile(lab_->ShareDirectory("BETA", "Quenlit$") + "/Suite/Client/WIN.version", "1");
  std::string error;
  smbtest::KeyringDaemon* keyring = smbtest::SharedKeyring(error);
  ASSERT_NE(keyring, nullptr) << error;
  keyring->ClearSmbEntries();
  const std::string bus = keyring->BusAddress();

  const ClientSearch single = SearchInClient(*lab_, "TOLLVANE_NETLAB_CONCURRENCY=1", bus);
  EXPECT_NE(single.finds, "");
  EXPECT_NE(single.errorLog.find("\\\\BETA\\Private\\Suite\\Client\\WIN.version\n"
                                 "\\\\BETA refused the guest"),
            std::string::npos)
      << single.errorLog;
  for (const char* backend : {"TOLLVANE_NETLAB_CONCURRENCY=8", "TOLLVANE_NETLAB_HELPERS=1",
                              "TOLLVANE_NETLAB_HELPERS=8"}) {
    SCOPED_TRACE(backend);
    const ClientSearch many = SearchInClient(*lab_, backend, bus);
    EXPECT_EQ(many.finds, single.finds);
    EXPECT_EQ(many.serversLog, single.serversLog);
    EXPECT_EQ(many.errorLog, single.errorLog);
    EXPECT_EQ(many.standardOutput, single.standardOutput);
  }
}

// Through the network helpers the search works on the servers that browsing named while
// discovery is still listening: each browsed server's first call, the silent DELTA's too, starts
// before the survey returns.
TEST_F(SearchNetwork, ThroughHelpersTheBrowsedServersAreAskedWhileDiscoveryListens) {
  TempDir output;
  ::chmod(output.Path().c_str(), 0755);
  const smbtest::CommandResult run = smbtest::RunClientTest(
      *lab_, "CallOrder", {"TOLLVANE_NETLAB_ORDER=" + (output / "order.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::string> events;
  std::istringstream lines(output.Read("order.txt"));
  for (std::string line; std::getline(lines, line);) events.push_back(line);
  auto firstOf = [&](const std::string& prefix) {
    for (size_t index = 0; index < events.size(); ++index)
      if (events[index].rfind(prefix, 0) == 0) return index;
    return events.size();
  };
  std::string all;
  for (const std::string& event : events) all += event + "\n";

  const size_t begun = firstOf("return begin-survey");
  const size_t surveyed = firstOf("return survey-sources");
  ASSERT_LT(begun, surveyed) << all;
  for (const char* server : {"ALPHA", "BETA", "DELTA"}) {
    SCOPED_TRACE(server);
    EXPECT_LT(firstOf(std::string("start list \\\\") + server), surveyed) << all;
  }
}

}  // namespace
