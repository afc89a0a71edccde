// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "smb/SharedNetLab.h"
#include "harness/SmbServer.h"
#include "support/TempDir.h"

// A namespace network whose addresses carry no broadcast address: the NetBIOS name query must
// go to the broadcast address that address and netmask give, not to the machine's own address.
namespace {

TEST(NoBroadcast, NetbiosNamesAreFoundAndAFailedLookupSaysHowItLooked) {
  if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: network namespaces, a bridge, smbd";
  smbtest::NetLab lab("NOBRD", {{"ALPHA", smbtest::LabHostKind::Samba, {{"Quenlith", smbtest::ShareAccess::Guest}}}},
                      smbtest::LabBroadcast::Missing);
  std::string error;
  ASSERT_TRUE(lab.Start(error)) << error;
  smbtest::WriteFile(lab.ShareDirectory("ALPHA", "Quenlith") + "/Suite/Client/WIN.version", "1");
  const smbtest::CommandResult shown = lab.RunInClient({"ip", "-4", "addr", "show", "dev", "eth0"}, std::chrono::seconds(10));
  ASSERT_NE(shown.output.find("inet 10.77.0.2/24"), std::string::npos) << shown.output;
  ASSERT_EQ(shown.output.find("brd 10.77.0.255"), std::string::npos) << shown.output;

  // nmbd answers for its name only once it has registered it, some seconds after it starts;
  // Samba's own lookup, which finds names without a broadcast address too, says when.
  const bool registered = smbtest::WaitUntil(
      [&] {
        return lab.RunInClient({"nmblookup", "-s", lab.ClientHome() + "/.smb/smb.conf", "ALPHA"},
                               std::chrono::seconds(10))
                   .output.find("10.77.0.10 ALPHA<00>") != std::string::npos;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(registered) << "nmbd of ALPHA never answered nmblookup";

  TempDir output;
  ::chmod(output.Path().c_str(), 0755);
  const smbtest::CommandResult run = smbtest::RunClientTest(
      lab, "FindByName",
      {"TOLLVANE_NETLAB_NAMES=" + output / "names.txt", "TOLLVANE_NETLAB_LOCATION=\\\\ALPHA\\Quenlith"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string names = output.Read("names.txt");
  EXPECT_NE(names.find("proven\t1\n"), std::string::npos) << names;
  // rc 53 (bad network path), the last error 1208 (extended error) with the description.
  EXPECT_NE(names.find("open\t53\t1208\tThe name NOSUCHHOST was not found; looked up by "), std::string::npos)
      << names;
  EXPECT_NE(names.find("NetBIOS broadcast on eth0 (10.77.0.255)"), std::string::npos) << names;
}

}  // namespace
