// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/LocatorApp.h"
#include "app/StartupDialog.h"
#include "platform/Errors.h"
#include "system/MessageBox.h"
#include "platform/NetResource.h"
#include "system/System.h"
#include "base/TextConversion.h"
#include "network/smb/SmbNetwork.h"
#include "search/NetSearchJob.h"
#include "support/AppFixture.h"
#include "harness/ImpacketServer.h"
#include "support/TempDir.h"
#include "support/QuietStartupDialog.h"

// Proofs, start-up, the browser's tree and the search's share listing against an SMB server
// that is not Samba. It answers where Samba would, except that it lists IPC$ as a disk share and
// serves files there: IPC$ must stay out of the tree and out of the results.
namespace {

constexpr const char* kMarkerPath = "/Suite/Client/WIN.version";

// Start-up's dialog as the user drives it: sees what start-up showed, types a location and
// presses OK, which proves the location before the dialog may end with it.
class TypingDialog : public QuietStartupDialog {
 public:
  TypingDialog(std::string typed, StartupHandover& handover)
      : QuietStartupDialog(handover), typed_(std::move(typed)) {}
  int DoModal() override {
    if (typed_.empty()) return platform::IDCANCEL;
    CLocatorApp* app = AfxGetLocatorApp();
    if (!app->ValidateLocation(typed_)) return platform::IDCANCEL;
    app->SetAcceptedLocation(typed_);
    return platform::IDOK;
  }

 private:
  std::string typed_;
};

// The install directory .../Suite/Client, named relative to the current directory: options are
// found in the command line by substring, so a temporary directory's random name could hold one.
class InstallDirectory {
 public:
  static constexpr const char* kHome = "Suite/Client";
  InstallDirectory() : scope_(base_.Path()) { base_.MakeDirectory(kHome); }
  bool Exists(const std::string& name) const { return base_.Exists(std::string(kHome) + "/" + name); }
  std::string Read(const std::string& name) const { return base_.Read(std::string(kHome) + "/" + name); }
  void Write(const std::string& name, const std::string& text) const { base_.Write(std::string(kHome) + "/" + name, text); }

 private:
  TempDir base_;
  CurrentDirectoryScope scope_;
};

class ImpacketServerTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!smbtest::ImpacketServer::Available(reason)) GTEST_SKIP() << reason;
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
    smbtest::WriteFile(server_.ShareDirectory() + kMarkerPath, "1");
    platform::gate::SmbOptions options;
    options.connectTimeoutMilliseconds = 1000;
    options.discovery = platform::gate::ServerDiscovery::Off;  // no multicast on a real interface
    auto network = platform::smb::CreateSmbNetwork(error, options);
    ASSERT_TRUE(network) << error;
    backend_ = network.get();
    system_ = std::make_unique<platform::System>(std::move(network));
    app_ = std::make_unique<CLocatorApp>(*system_);
    app_->m_strHomeDir = "/opt/q/Suite/Client";
    app_->m_strMarker = kDefaultMarker;
  }

  std::string Server() const { return "\\\\" + server_.Address(); }

  smbtest::ImpacketServer server_;
  platform::NetworkBackend* backend_ = nullptr;
  std::unique_ptr<platform::System> system_;
  std::unique_ptr<CLocatorApp> app_;
};

TEST_F(ImpacketServerTest, ATypedLocationIsProvenAndWritten) {
  struct Case {
    const char* name;
    std::string typed;
    bool written;
  };
  const Case cases[] = {
      {"the share", server_.Unc(), true},
      {"the share in other letters", Server() + "\\Quenlith", true},
      {"IPC$, which serves the same files", Server() + "\\IPC$", false},
      {"a share it does not have", Server() + "\\Nowhere", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    InstallDirectory install;
    CommandLineScope commandLine(std::string("\"tollvane\" -s -p \"") + InstallDirectory::kHome + "\"");
    StartupHandover handover;
    EXPECT_FALSE(app_->InitInstance([&] { return std::make_unique<TypingDialog>(row.typed, handover); }));
    EXPECT_EQ(install.Exists("root.ref"), row.written);
    if (row.written) {
      EXPECT_EQ(install.Read("root.ref"), row.typed);
    }
  }
}

TEST_F(ImpacketServerTest, RootRefIsProvenAtStartUp) {
  struct Case {
    const char* name;
    std::string current;
    std::string shown;
  };
  const Case cases[] = {
      {"the share", server_.Unc(), server_.Unc()},
      {"IPC$", Server() + "\\IPC$", "Invalid Directory: " + Server() + "\\IPC$"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    InstallDirectory install;
    install.Write("root.ref", row.current + "\r\n");
    CommandLineScope commandLine(std::string("\"tollvane\" -p \"") + InstallDirectory::kHome + "\"");
    StartupHandover handover;
    EXPECT_FALSE(app_->InitInstance([&] { return std::make_unique<TypingDialog>("", handover); }));
    EXPECT_EQ(handover.firstResult, row.shown);
    EXPECT_EQ(install.Read("root.ref"), row.current + "\r\n");
  }
}

// The server's level of the browser's tree shows its share and not IPC$, though impacket calls
// IPC$ a disk; the search lists every share, as the share service reports them, and proves the
// one that holds the marker, not IPC$ beside it.
TEST_F(ImpacketServerTest, ItsSharesAreListedAndSearchedWithoutIpc) {
  platform::NetEntry server;
  server.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
  server.usage = platform::RESOURCEUSAGE_CONTAINER;
  server.remoteName = Server();
  std::unique_ptr<platform::EnumCursor> cursor;
  ASSERT_EQ(backend_->OpenEnum(&server, cursor).result, platform::ERROR_SUCCESS);
  std::vector<std::string> tree;
  for (int guard = 0; guard < 100; ++guard) {
    platform::NetEntry entry;
    const platform::CallStatus status = cursor->Next(entry);
    if (status.result == platform::kEndOfBatch) continue;
    if (status.result != platform::ERROR_SUCCESS) break;
    tree.push_back(entry.remoteName);
  }
  EXPECT_EQ(tree, std::vector<std::string>{server_.Unc()});

  platform::ShareBatchNT listed;
  ASSERT_EQ(backend_->ShareEnumNT(platform::WideFromNarrow(Server()), 0, listed).result, platform::ERROR_SUCCESS);
  std::vector<std::string> names;
  for (const std::u16string& name : listed.names) names.push_back(platform::NarrowFromWide(name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"IPC$", "QUENLITH"}));

  TempDir logs;
  CurrentDirectoryScope scope(logs.Path());
  CNetSearchJob job;
  job.m_bLogServers = 1;
  job.m_nPlatformId = 2;
  EXPECT_TRUE(job.ListServerShares(Server()));
  ASSERT_EQ(job.m_nCount, 1);
  EXPECT_EQ(job.m_strResults[0], server_.Unc());
  const std::string servers = logs.Read("servers.txt");
  EXPECT_NE(servers.find("Looking at directory: " + Server() + "\\IPC$ \n"), std::string::npos) << servers;
}

}  // namespace
