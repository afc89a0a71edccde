// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/Errors.h"
#include "platform/NetResource.h"
#include "smb/SharedNetLab.h"

// NetBIOS browsing where it works: a workgroup of real Samba hosts on a bridge in network
// namespaces, read through the real backend inside the client's namespace.
namespace {

using smbtest::TreeLine;

class BrowseNamespaceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: network namespaces, a bridge, smbd";
    std::string error;
    lab_ = smbtest::SharedNetLab(error);
    ASSERT_NE(lab_, nullptr) << error;
    ASSERT_TRUE(smbtest::DumpTreeInClient(*lab_, lines_, error)) << error;
  }

  std::vector<std::string> Entries(int depth, uint32_t displayType) const {
    std::vector<std::string> names;
    for (const TreeLine& line : lines_)
      if (line.kind == "entry" && line.depth == depth && line.code == displayType)
        names.push_back(line.remoteName);
    std::sort(names.begin(), names.end());
    return names;
  }

  const TreeLine* Find(const std::string& kind, const std::string& remoteName) const {
    for (const TreeLine& line : lines_)
      if (line.kind == kind && line.remoteName == remoteName) return &line;
    return nullptr;
  }

  smbtest::NetLab* lab_ = nullptr;
  std::vector<TreeLine> lines_;
};

TEST_F(BrowseNamespaceTest, FindsTheWorkgroupItsServersAndTheirDiskShares) {
  EXPECT_EQ(Entries(0, platform::RESOURCEDISPLAYTYPE_NETWORK), std::vector<std::string>{"Samba Network"});
  EXPECT_EQ(Entries(1, platform::RESOURCEDISPLAYTYPE_DOMAIN), std::vector<std::string>{"TOLLNET"});
  // GAMMA and EPSILON never announced themselves; DELTA did before it went silent.
  EXPECT_EQ(Entries(2, platform::RESOURCEDISPLAYTYPE_SERVER),
            (std::vector<std::string>{"\\\\ALPHA", "\\\\BETA", "\\\\DELTA"}));
  EXPECT_EQ(Entries(3, platform::RESOURCEDISPLAYTYPE_SHARE),
            (std::vector<std::string>{"\\\\ALPHA\\Public", "\\\\ALPHA\\Quenlith", "\\\\BETA\\Data",
                                      "\\\\BETA\\Private"}));
  for (const TreeLine& line : lines_) {
    if (line.kind != "entry") continue;
    EXPECT_EQ(line.provider, "Samba Network") << line.remoteName;
    const bool container = (line.lastError & platform::RESOURCEUSAGE_CONTAINER) != 0;
    EXPECT_EQ(container, line.code != platform::RESOURCEDISPLAYTYPE_SHARE) << line.remoteName;
  }
}

TEST_F(BrowseNamespaceTest, ShareListingsNameEveryShareAndASilentServerCostsOneBound) {
  const TreeLine* alpha = Find("listing", "\\\\ALPHA");
  const TreeLine* beta = Find("listing", "\\\\BETA");
  ASSERT_TRUE(alpha && beta);
  EXPECT_EQ(alpha->code, platform::ERROR_SUCCESS);
  EXPECT_NE(alpha->provider.find("IPC$"), std::string::npos) << alpha->provider;
  EXPECT_NE(alpha->provider.find("Quenlith"), std::string::npos) << alpha->provider;
  EXPECT_NE(beta->provider.find("Quenlit$"), std::string::npos) << beta->provider;

  const TreeLine* delta = Find("listing", "\\\\DELTA");
  ASSERT_NE(delta, nullptr);
  EXPECT_NE(delta->code, platform::ERROR_SUCCESS);
  EXPECT_LT(delta->milliseconds, 1500) << "a stale name costs one broadcast lookup (0.75 s)";
  // The server's own level is opened after its listing: the verdict is kept, so it costs nothing.
  bool openedQuickly = false;
  for (const TreeLine& line : lines_)
    if (line.kind == "fail" && line.depth == 3 && line.milliseconds < 200) openedQuickly = true;
  EXPECT_TRUE(openedQuickly);
}

}  // namespace
