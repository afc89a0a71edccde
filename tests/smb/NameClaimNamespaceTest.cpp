// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <thread>

#include "app/LocatorApp.h"
#include "harness/DiscoveryLab.h"
#include "harness/SmbServer.h"
#include "platform/Credentials.h"
#include "system/System.h"
#include "network/remote/RemoteNetwork.h"
#include "search/NetSearchJob.h"
#include "support/TempDir.h"

// Hosts that announce another server's name on the local link. FILES1 and FILES2 are real
// servers that the client's resolver knows (its hosts file) and that announce nothing; IMPW
// claims FILES1 through WS-Discovery, IMPD claims files2 through DNS-SD. The user has typed a
// password for the secure share of each real server; a search then meets the claimed names, and
// each location is proven again. Neither impostor may be sent a connection that carries alice's
// credentials, counted in its smbd's authentication log.
namespace {

constexpr const char* kMarker = "/Suite/Client/WIN.version";

class NameClaimNamespaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string reason;
    if (!DiscoveryLab::Available(reason, true)) {
      skipped_ = new std::string(reason);
      return;
    }
    lab_ = new DiscoveryLab(
        {
            {"FILES1", "LABGROUP", false, true, false, false, false, WsdImplementation::Wsdd, "", true},
            {"FILES2", "LABGROUP", false, true, false, false, false, WsdImplementation::Wsdd, "", true},
            {"IMPW", "LABGROUP", false, true, true, false, false, WsdImplementation::Wsdd, "FILES1", false},
            {"IMPD", "LABGROUP", false, true, false, true, false, WsdImplementation::Wsdd, "FILES2", false},
        },
        true);
    std::string error;
    if (!lab_->Start(error)) {
      failed_ = new std::string(error);
      return;
    }
    for (const char* host : {"FILES1", "FILES2"}) smbtest::WriteFile(lab_->SecureShareDirectory(host) + kMarker, "1");
  }

  static void TearDownTestSuite() {
    delete lab_;
    lab_ = nullptr;
  }

  void SetUp() override {
    if (skipped_) GTEST_SKIP() << *skipped_;
    ASSERT_EQ(failed_, nullptr) << *failed_;
  }

  static int AliceLogins(const std::string& host) {
    std::istringstream lines(lab_->SmbdLog(host));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find("Auth:") != std::string::npos && line.find("[alice]") != std::string::npos) ++count;
    return count;
  }

  static DiscoveryLab* lab_;
  static std::string* skipped_;
  static std::string* failed_;
};

DiscoveryLab* NameClaimNamespaceTest::lab_ = nullptr;
std::string* NameClaimNamespaceTest::skipped_ = nullptr;
std::string* NameClaimNamespaceTest::failed_ = nullptr;

// Inside the client's namespace, in a child of its own: a private hosts file for the resolver
// (in a mount namespace of the child's, so the machine's stays as it is), a Samba client
// configuration that asks it, and the program's network through its helpers.
std::string ProveAfterSearch(const std::string& hosts, const std::string& output) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "no mount namespace";
  TempDir files;
  files.Write("hosts", "127.0.0.1 localhost\n" + hosts);
  if (::mount((files / "hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) return "no hosts file";
  smbtest::SmbClientHome home("  name resolve order = lmhosts host\n  disable netbios = yes\n");

  platform::remote::RemoteOptions options;
  options.helperProgram = TOLLVANE_NETWORK_HELPER;
  options.searchHelpers = 2;
  std::string error;
  std::unique_ptr<platform::NetworkBackend> backend = platform::remote::CreateRemoteNetwork(error, options);
  if (!backend) return "no backend: " + error;
  // As the password prompt hands them over.
  for (const char* location : {"\\\\FILES1\\secure", "\\\\FILES2\\secure"}) {
    platform::Credentials alice{"alice", "", platform::SecretText(smbtest::SmbServer::kAlicePassword)};
    backend->SupplyCredentials(location, &alice);
  }
  platform::System system(std::move(backend));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  CurrentDirectoryScope scope(output);
  CNetSearchJob job;
  job.m_bLogServers = 1;
  job.m_nPlatformId = 2;
  std::thread([&] { job.Run(); }).join();
  std::string text;
  for (int index = 0; index < job.m_nCount; ++index) text += job.m_strResults[static_cast<size_t>(index)] + "\n";
  text += "typed FILES1 " + std::to_string(app.ValidateLocation("\\\\FILES1\\secure")) + "\n";
  text += "typed FILES2 " + std::to_string(app.ValidateLocation("\\\\FILES2\\secure")) + "\n";
  return text;
}

TEST_F(NameClaimNamespaceTest, AHostClaimingAKnownNameGetsNoCredentials) {
  TempDir output;
  ::chmod(output.Path().c_str(), 0755);
  const std::string hosts =
      lab_->AddressOf("FILES1") + " files1\n" + lab_->AddressOf("FILES2") + " files2\n";
  std::string text;
  ASSERT_TRUE(lab_->RunInClient([&] { return ProveAfterSearch(hosts, output.Path()); }, 60000, text)) << text;

  const std::string servers = output.Read("servers.txt");
  // The claims were heard: the search met both names through the impostors' announcements.
  EXPECT_NE(servers.find("FILES1 at " + lab_->AddressOf("IMPW")), std::string::npos) << servers;
  EXPECT_NE(servers.find("files2 at " + lab_->AddressOf("IMPD")), std::string::npos) << servers;
  EXPECT_EQ(AliceLogins("IMPW"), 0) << lab_->SmbdLog("IMPW");
  EXPECT_EQ(AliceLogins("IMPD"), 0) << lab_->SmbdLog("IMPD");
  // And the real servers, as the resolver names them, were proven with the typed password.
  EXPECT_NE(text.find("\\\\FILES1\\secure\n"), std::string::npos) << text << servers;
  EXPECT_NE(text.find("\\\\files2\\secure\n"), std::string::npos) << text << servers;
  EXPECT_NE(text.find("typed FILES1 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("typed FILES2 1\n"), std::string::npos) << text;
  EXPECT_GT(AliceLogins("FILES1"), 0) << lab_->SmbdLog("FILES1");
}

}  // namespace
