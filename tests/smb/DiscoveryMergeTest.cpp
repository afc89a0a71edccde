// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "platform/Errors.h"
#include "platform/NetResource.h"
#include "network/smb/SmbNetwork.h"
#include "harness/DiscoveryLab.h"
#include "harness/SmbProcess.h"

// A network where NetBIOS browsing is impossible (SMB1 off, the client's NetBIOS disabled) and
// servers answer WS-Discovery: the tree is built from what discovery found, and the servers are
// reached at the addresses they answered from, since no name service knows their names.
namespace {

// Walks the tree below the root, one line per entry ("depth displayType remoteName"), then the
// NT share listing of the discovered server by its name.
std::string WalkAndProbe() {
  std::string error;
  const auto backend = platform::smb::CreateSmbNetwork(error);
  if (!backend) return "error " + error;
  std::ostringstream out;
  std::vector<std::pair<int, platform::NetEntry>> pending{{0, {}}};
  bool root = true;
  for (int guard = 0; guard < 100 && !pending.empty(); ++guard) {
    auto [depth, parent] = pending.back();
    pending.pop_back();
    std::unique_ptr<platform::EnumCursor> cursor;
    const platform::CallStatus opened = backend->OpenEnum(root ? nullptr : &parent, cursor);
    root = false;
    if (opened.result != platform::ERROR_SUCCESS) {
      out << depth << " fail " << opened.result << "\n";
      continue;
    }
    platform::NetEntry entry;
    for (int count = 0; count < 100 && cursor->Next(entry).result == platform::ERROR_SUCCESS; ++count) {
      out << depth << " " << entry.displayType << " " << entry.remoteName << "\n";
      if (entry.usage & platform::RESOURCEUSAGE_CONTAINER) pending.push_back({depth + 1, entry});
    }
  }
  platform::ShareBatchNT shares;
  out << "listing " << backend->ShareEnumNT(u"\\\\WSDHOST", 0, shares).result << " "
      << shares.names.size() << "\n";
  return out.str();
}

TEST(DiscoveryMerge, DiscoveredServersMakeTheTreeWhereNetbiosFindsNothing) {
  if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: network namespaces, a bridge, smbd";
  std::string reason;
  if (!DiscoveryLab::Available(reason, false)) GTEST_SKIP() << reason;
  DiscoveryLab lab({{"WSDHOST", "LABGROUP", false, true, true, false, false}}, false);
  ASSERT_TRUE(lab.Start(reason)) << reason;
  std::string output;
  ASSERT_TRUE(lab.RunInClient(WalkAndProbe, 60000, output)) << output;

  const std::string expected = "0 6 Samba Network\n"
                               "1 1 LABGROUP\n"
                               "2 2 \\\\WSDHOST\n"
                               "3 3 \\\\WSDHOST\\pub\n"
                               "listing 0 2\n";  // pub and IPC$
  EXPECT_EQ(output, expected);
}

}  // namespace
