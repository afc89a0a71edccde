// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "smb/SharedNetLab.h"
#include "harness/SmbServer.h"
#include "support/TempDir.h"

// A whole search over the namespace network: the walk, the share listings, the probes and the
// proofs, through the real backend inside the client's namespace.
namespace {

TEST(SearchNetwork, FindsExactlyTheProvenLocationsAndPaysForASilentServerOnce) {
  if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: network namespaces, a bridge, smbd";
  std::string error;
  smbtest::NetLab* lab = smbtest::SharedNetLab(error);
  ASSERT_NE(lab, nullptr) << error;
  smbtest::WriteFile(lab->ShareDirectory("ALPHA", "Quenlith") + "/Suite/Client/WIN.version", "1");
  smbtest::WriteFile(lab->ShareDirectory("BETA", "Quenlit$") + "/Suite/Client/WIN.version", "1");
  smbtest::WriteFile(lab->ShareDirectory("BETA", "Data") + "/Other/Client/WIN.version", "1");

  TempDir output;
  ::chmod(output.Path().c_str(), 0755);
  const smbtest::CommandResult run = smbtest::RunClientTest(
      *lab, "Search", {"TOLLVANE_NETLAB_SEARCH=" + output.Path(), "TOLLVANE_NETLAB_TIMED_HOST=DELTA"});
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

}  // namespace
