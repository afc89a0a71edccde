// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "harness/SmbServer.h"

// The harness itself: a server that a test starts must answer on its own address, and nothing
// of it may be left once it is stopped.
namespace {

using namespace std::chrono_literals;

TEST(SmbServerHarness, ServesItsSharesAndLeavesNothingBehind) {
  if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
  std::string address;
  std::string runDirectory;
  {
    smbtest::SmbServer server({{"data", smbtest::ShareAccess::Guest},
                               {"private", smbtest::ShareAccess::AliceOnly}});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    address = server.Address();
    runDirectory = std::filesystem::path(server.ShareDirectory("data")).parent_path().parent_path() / "run";

    const smbtest::CommandResult listing =
        smbtest::RunCommand({"smbclient", "-s", "/dev/null", "-N", "-L", "//" + address}, 20s);
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(listing.output.find("data"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("private"), std::string::npos) << listing.output;
    const smbtest::CommandResult alice = smbtest::RunCommand(
        {"smbclient", "-s", "/dev/null", "//" + address + "/private",
         std::string("-Ualice%") + smbtest::SmbServer::kAlicePassword, "-c", "ls"},
        20s);
    EXPECT_EQ(alice.exitCode, 0) << alice.output;
    const smbtest::CommandResult guest = smbtest::RunCommand(
        {"smbclient", "-s", "/dev/null", "-N", "//" + address + "/private", "-c", "ls"}, 20s);
    EXPECT_NE(guest.exitCode, 0) << guest.output;
  }
  EXPECT_FALSE(smbtest::CanConnect(address, 445, 500ms));
  const smbtest::CommandResult left = smbtest::RunCommand({"pgrep", "-f", runDirectory.substr(0, runDirectory.size() - 4)}, 5s);
  EXPECT_NE(left.exitCode, 0) << "processes left: " << left.output;
  const smbtest::CommandResult addresses = smbtest::RunCommand({"ip", "-o", "addr", "show", "dev", "lo"}, 5s);
  EXPECT_EQ(addresses.output.find(" " + address + "/32"), std::string::npos) << addresses.output;
}

}  // namespace
