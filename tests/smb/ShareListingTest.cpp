// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/Errors.h"
#include "platform/NetResource.h"
#include "base/TextConversion.h"
#include "network/smb/SmbNetwork.h"
#include "harness/SmbServer.h"

// The tree and the share services against a real smbd on loopback, where NetBIOS browsing is
// impossible (the client configuration turns NetBIOS off), as on most networks today.
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<platform::NetEntry> ReadAll(platform::EnumCursor& cursor) {
  std::vector<platform::NetEntry> entries;
  for (int guard = 0; guard < 10000; ++guard) {
    platform::NetEntry entry;
    const platform::CallStatus status = cursor.Next(entry);
    if (status.result == platform::ERROR_NO_MORE_ITEMS) break;
    if (status.result == platform::kEndOfBatch) continue;
    EXPECT_EQ(status.result, platform::ERROR_SUCCESS);
    if (status.result != platform::ERROR_SUCCESS) break;
    entries.push_back(entry);
  }
  return entries;
}

class ShareListingTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
    server_ = std::make_unique<smbtest::SmbServer>(std::vector<smbtest::ShareDefinition>{
        {"data", smbtest::ShareAccess::Guest},
        {"Quenlit$", smbtest::ShareAccess::Guest},
        {"private", smbtest::ShareAccess::AliceOnly}});
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    platform::gate::SmbOptions options;
    options.discovery = platform::gate::ServerDiscovery::Off;  // no multicast on a real interface
    backend_ = platform::smb::CreateSmbNetwork(error, options);
    ASSERT_TRUE(backend_) << error;
  }

  std::string Server() const { return "\\\\" + server_->Address(); }

  std::unique_ptr<smbtest::SmbServer> server_;
  std::unique_ptr<platform::NetworkBackend> backend_;
};

TEST_F(ShareListingTest, TheRootHoldsOneProviderWhoseBrowsingExplainsWhyItFindsNothing) {
  std::unique_ptr<platform::EnumCursor> cursor;
  ASSERT_EQ(backend_->OpenEnum(nullptr, cursor).result, platform::ERROR_SUCCESS);
  const std::vector<platform::NetEntry> top = ReadAll(*cursor);
  ASSERT_EQ(top.size(), 1u);
  const platform::NetEntry& provider = top[0];
  EXPECT_EQ(provider.displayType, platform::RESOURCEDISPLAYTYPE_NETWORK);
  EXPECT_EQ(provider.usage & platform::RESOURCEUSAGE_CONTAINER, platform::RESOURCEUSAGE_CONTAINER);
  EXPECT_EQ(provider.provider, "Samba Network");

  const auto started = Clock::now();
  std::unique_ptr<platform::EnumCursor> workgroups;
  const platform::CallStatus status = backend_->OpenEnum(&provider, workgroups);
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_EQ(status.result, platform::ERROR_EXTENDED_ERROR);
  EXPECT_EQ(status.lastError, platform::ERROR_EXTENDED_ERROR);
  ASSERT_TRUE(status.extended.has_value());
  EXPECT_NE(status.extended->code, 0u);
  EXPECT_NE(status.extended->description.find("no browse master"), std::string::npos)
      << status.extended->description;
  EXPECT_EQ(status.extended->provider, "Samba Network");
}

TEST_F(ShareListingTest, AServerShowsItsDiskSharesAndTheServicesListThemAll) {
  platform::NetEntry server;
  server.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
  server.usage = platform::RESOURCEUSAGE_CONTAINER;
  server.remoteName = Server();
  std::unique_ptr<platform::EnumCursor> cursor;
  ASSERT_EQ(backend_->OpenEnum(&server, cursor).result, platform::ERROR_SUCCESS);
  std::vector<std::string> shown;
  for (const platform::NetEntry& share : ReadAll(*cursor)) {
    EXPECT_EQ(share.displayType, platform::RESOURCEDISPLAYTYPE_SHARE) << share.remoteName;
    EXPECT_EQ(share.usage & platform::RESOURCEUSAGE_CONTAINER, 0u) << share.remoteName;
    shown.push_back(share.remoteName);
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{Server() + "\\data", Server() + "\\private"}));

  platform::ShareBatchNT nt;
  const platform::CallStatus listed = backend_->ShareEnumNT(platform::WideFromNarrow(Server()), 0, nt);
  ASSERT_EQ(listed.result, platform::ERROR_SUCCESS);
  std::vector<std::string> names;
  for (const std::u16string& name : nt.names) names.push_back(platform::NarrowFromWide(name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"IPC$", "Quenlit$", "data", "private"}));
  EXPECT_EQ(nt.totalEntries, 4u);

  platform::ShareBatch9x old;
  ASSERT_EQ(backend_->ShareEnum9x(Server(), old).result, platform::ERROR_SUCCESS);
  std::sort(old.names.begin(), old.names.end());
  EXPECT_EQ(old.names, names);
  EXPECT_EQ(old.available, 4u);
}

TEST_F(ShareListingTest, AnUnreachableServerFailsEveryListingWithItsCause) {
  smbtest::LoopbackAddress refused;
  ASSERT_FALSE(refused.Address().empty());
  const std::string name = "\\\\" + refused.Address();
  platform::ShareBatchNT nt;
  EXPECT_EQ(backend_->ShareEnumNT(platform::WideFromNarrow(name), 0, nt).result,
            platform::ERROR_CONNECTION_REFUSED);
  EXPECT_TRUE(nt.names.empty());
  platform::ShareBatch9x old;
  EXPECT_EQ(backend_->ShareEnum9x(name, old).result, platform::ERROR_CONNECTION_REFUSED);
  platform::NetEntry server;
  server.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
  server.remoteName = name;
  std::unique_ptr<platform::EnumCursor> cursor;
  EXPECT_EQ(backend_->OpenEnum(&server, cursor).result, platform::ERROR_CONNECTION_REFUSED);
}

}  // namespace
