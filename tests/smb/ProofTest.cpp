// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/LocatorApp.h"
#include "system/System.h"
#include "base/TextConversion.h"
#include "network/smb/SmbNetwork.h"
#include "harness/KeyringDaemon.h"
#include "harness/SmbServer.h"
#include "support/TempDir.h"

// The proof of a server location, as start-up, the dialog and the search make it, against real
// smbd on loopback: the marker must exist at \\SERVER\SHARE\parent\leaf\marker.
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ProofTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
    server_ = std::make_unique<smbtest::SmbServer>(std::vector<smbtest::ShareDefinition>{
        {"Quenlith", smbtest::ShareAccess::Guest},
        {"Folder", smbtest::ShareAccess::Guest},
        {"Tools", smbtest::ShareAccess::Guest},
        {"private", smbtest::ShareAccess::AliceOnly},
        {"Printer", smbtest::ShareAccess::Guest, true}});
    other_ = std::make_unique<smbtest::SmbServer>(
        std::vector<smbtest::ShareDefinition>{{"Quenlith", smbtest::ShareAccess::Guest}});
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    ASSERT_TRUE(other_->Start(error)) << error;
    smbtest::WriteFile(server_->ShareDirectory("Quenlith") + "/Suite/Client/WIN.version", "1");
    smbtest::MakeDirectories(server_->ShareDirectory("Folder") + "/Suite/Client/WIN.version");
    smbtest::WriteFile(server_->ShareDirectory("Tools") + "/Data/Suite/Client/WIN.version", "1");
    smbtest::WriteFile(server_->ShareDirectory("private") + "/Suite/Client/WIN.version", "1");
    smbtest::WriteFile(other_->ShareDirectory("Quenlith") + "/Suite/Client/WIN.version", "1");

    // A reachable keyring, as on a desktop: without one the log gains a line about it, and that
    // line would come or go with whichever test of the program first met the keyring.
    keyring_ = smbtest::SharedKeyring(error);
    ASSERT_NE(keyring_, nullptr) << error;
    keyring_->ClearSmbEntries();

    platform::gate::SmbOptions options;
    options.connectTimeoutMilliseconds = 1000;
    options.discovery = platform::gate::ServerDiscovery::Off;  // no multicast on a real interface
    auto network = platform::smb::CreateSmbNetwork(error, options);
    ASSERT_TRUE(network) << error;
    system_ = std::make_unique<platform::System>(std::move(network));
    app_ = std::make_unique<CLocatorApp>(*system_);
    app_->m_strHomeDir = "/opt/q/Suite/Client";
    app_->m_strMarker = kDefaultMarker;
  }

  std::string Share(const std::string& share) const { return server_->Unc(share); }

  std::unique_ptr<smbtest::SmbServer> server_;
  std::unique_ptr<smbtest::SmbServer> other_;
  smbtest::KeyringDaemon* keyring_ = nullptr;
  std::unique_ptr<platform::System> system_;
  std::unique_ptr<CLocatorApp> app_;
};

TEST_F(ProofTest, ProvesExactlyTheLocationsThatHoldTheMarker) {
  smbtest::LoopbackAddress refused;
  ASSERT_FALSE(refused.Address().empty());
  struct Case {
    const char* name;
    std::string location;
    std::string subDirectory;
    std::string marker;
    int expected;
  };
  const Case cases[] = {
      {"marker present", Share("Quenlith"), "", "WIN.version", 1},
      {"marker absent", Share("Tools"), "", "WIN.version", 0},
      {"star in the marker", Share("Quenlith"), "", "*.version", 1},
      {"question mark in the marker", Share("Quenlith"), "", "WIN.versio?", 1},
      {"pattern that matches nothing", Share("Quenlith"), "", "*.txt", 0},
      {"a directory bearing the marker's name", Share("Folder"), "", "WIN.version", 1},
      {"sub-directory appended", Share("Tools"), "Data", "WIN.version", 1},
      {"sub-directory already there", Share("Tools") + "\\Data", "Data", "WIN.version", 1},
      {"trailing backslash", Share("Quenlith") + "\\", "", "WIN.version", 1},
      {"share that refuses the guest", Share("private"), "", "WIN.version", 0},
      {"missing share", Share("Nowhere"), "", "WIN.version", 0},
      {"refused address", "\\\\" + refused.Address() + "\\Quenlith", "", "WIN.version", 0},
      {"a share name that names the other server",
       Share("Quenlith@" + other_->Address()), "", "WIN.version", 0},
      {"a user in front of the other server", "\\\\guest@" + other_->Address() + "\\Quenlith", "",
       "WIN.version", 0},
  };
  for (const Case& test : cases) {
    app_->m_strSubDir = test.subDirectory;
    app_->m_strMarker = test.marker;
    EXPECT_EQ(app_->ValidateLocation(test.location), test.expected) << test.name << ": " << test.location;
  }
}

TEST_F(ProofTest, LogsTheCheckPathAndTheFailure) {
  TempDir directory;
  CurrentDirectoryScope scope(directory.Path());
  app_->m_bLogging = 1;
  EXPECT_EQ(app_->ValidateLocation(Share("Quenlith")), 1);
  EXPECT_EQ(app_->ValidateLocation(Share("Tools")), 0);
  EXPECT_EQ(directory.Read("ERROR.log"),
            "Checking for the following server location: " + Share("Quenlith") +
                "\\Suite\\Client\\WIN.version\n"
                "Checking for the following server location: " + Share("Tools") +
                "\\Suite\\Client\\WIN.version\nServer Validation Failed\n");
}

// A print queue refuses every lookup below it, whoever asks: that is no guest refused, also where
// this client never listed the server (a helper that another helper's listing told nothing). A
// disk share that refuses the guest says so under its own proof.
TEST_F(ProofTest, APrintQueueIsNoShareThatRefusedTheGuest) {
  TempDir directory;
  CurrentDirectoryScope scope(directory.Path());
  app_->m_bLogging = 1;
  EXPECT_EQ(app_->ValidateLocation(Share("Printer")), 0);
  EXPECT_EQ(app_->ValidateLocation(Share("private")), 0);
  const std::string checking = "Checking for the following server location: ";
  EXPECT_EQ(directory.Read("ERROR.log"),
            checking + Share("Printer") + "\\Suite\\Client\\WIN.version\nServer Validation Failed\n" +
                checking + Share("private") + "\\Suite\\Client\\WIN.version\n\\\\" + server_->Address() +
                " refused the guest, and neither the desktop keyring nor the user gave a password "
                "that it accepts\nServer Validation Failed\n");
}

TEST_F(ProofTest, ASilentServerFailsTheProofWithinTheConnectBound) {
  smbtest::SilentAddress silent;
  ASSERT_TRUE(silent.Ready());
  const auto started = Clock::now();
  EXPECT_EQ(app_->ValidateLocation("\\\\" + silent.Address() + "\\Quenlith"), 0);
  EXPECT_LT(Clock::now() - started, 2500ms);
}

// The IPC share and a printer share, as the server's own listing reports them, hold no file: a
// lookup below them is answered from that listing with what the server would answer, and the
// server is not asked (after the listing it is gone, and the answers stay).
TEST_F(ProofTest, LookupsBelowIpcAndPrinterSharesAreAnsweredFromTheListing) {
  platform::NetworkBackend& network = system_->Network();
  const std::vector<std::string> paths = {
      Share("IPC$") + "\\Suite\\Client\\WIN.version", Share("ipc$") + "\\Quenlith\\*",
      Share("Printer") + "\\Suite\\Client\\WIN.version", Share("Printer") + "\\Quenlit$\\*"};
  std::vector<uint32_t> asked;
  for (const std::string& path : paths) asked.push_back(network.FindFirst(path));
  for (uint32_t answer : asked) EXPECT_NE(answer, 0u);

  platform::ShareBatchNT batch;
  ASSERT_EQ(network.ShareEnumNT(platform::WideFromNarrow("\\\\" + server_->Address()), 0, batch)
                .result,
            0u);
  server_->Stop();
  EXPECT_NE(network.FindFirst(Share("Quenlith") + "\\Suite\\Client\\WIN.version"), 0u);
  std::vector<uint32_t> answered;
  for (const std::string& path : paths) answered.push_back(network.FindFirst(path));
  EXPECT_EQ(answered, asked);
}

}  // namespace
