// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>
#include <utility>
#include <optional>

#include "app/LocatorApp.h"
#include "app/StartupDialog.h"
#include "system/System.h"
#include "network/remote/RemoteBackend.h"
#include "network/smb/SmbNetwork.h"
#include "support/AppFixture.h"
#include "harness/KeyringDaemon.h"
#include "support/SearchFixture.h"
#include "harness/SmbServer.h"
#include "support/TempDir.h"
#include "support/QuietStartupDialog.h"

// Shares that refuse the guest, opened with what the desktop keyring holds: a real smbd whose
// share "private" only alice may enter, a real Secret Service on a private bus, and entries
// stored with secret-tool as a file manager stores them.
namespace {

constexpr const char* kWrongPassword = "not-alices-password";
constexpr const char* kHome = "home/Suite/Client";

// Start-up's hand-over, as far as these tests look at it.
std::unique_ptr<platform::System> RealNetwork(std::string& error) {
  platform::gate::SmbOptions options;
  options.connectTimeoutMilliseconds = 1000;
  options.discovery = platform::gate::ServerDiscovery::Off;
  auto network = platform::smb::CreateSmbNetwork(error, options);
  if (!network) return nullptr;
  return std::make_unique<platform::System>(std::move(network));
}

class KeyringProofTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
    server_ = std::make_unique<smbtest::SmbServer>(std::vector<smbtest::ShareDefinition>{
        {"public", smbtest::ShareAccess::Guest}, {"private", smbtest::ShareAccess::AliceOnly},
        {"archive", smbtest::ShareAccess::AliceOnly}});
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    smbtest::WriteFile(server_->ShareDirectory("public") + "/Suite/Client/WIN.version", "1");
    smbtest::WriteFile(server_->ShareDirectory("private") + "/Suite/Client/WIN.version", "1");
    smbtest::WriteFile(server_->ShareDirectory("archive") + "/Suite/Client/WIN.version", "1");
    if (!withoutKeyring_) {
      keyring_ = smbtest::SharedKeyring(error);
      ASSERT_NE(keyring_, nullptr) << error;
      keyring_->ClearSmbEntries();
    }
    system_ = RealNetwork(error);
    ASSERT_TRUE(system_) << error;
    app_ = std::make_unique<CLocatorApp>(*system_);
    app_->m_strHomeDir = kHome;
    app_->m_strMarker = kDefaultMarker;
    app_->m_bLogging = 1;
  }

  // The keyring outlives the test: later tests of the program must find it empty.
  void TearDown() override {
    if (keyring_ != nullptr) keyring_->ClearSmbEntries();
  }

  void Store(const std::string& share, const std::string& password) {
    smbtest::KeyringAttributes attributes{
        {"user", "alice"}, {"server", server_->Address()}, {"protocol", "smb"}, {"domain", "WORKGROUP"}};
    if (!share.empty()) attributes["object"] = share;
    std::string error;
    ASSERT_TRUE(keyring_->StoreNetworkPassword(attributes, password, error)) << error;
  }

  std::string ErrorLog() const { return directory_.Read("ERROR.log"); }

  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  bool withoutKeyring_ = false;
  // The logs go to the current directory; the home is relative to it, since options are found
  // anywhere on the command line and a temporary directory's name could hold one.
  TempDir directory_;
  CurrentDirectoryScope inDirectory_{directory_.Path()};
  std::unique_ptr<smbtest::SmbServer> server_;
  smbtest::KeyringDaemon* keyring_ = nullptr;
  std::unique_ptr<platform::System> system_;
  std::unique_ptr<CLocatorApp> app_;
};

TEST_F(KeyringProofTest, StoredEntryProvesTheShareAtStartUpAndInASearch) {
  Store("private", smbtest::SmbServer::kAlicePassword);
  const std::string location = server_->Unc("private");
  directory_.Write(std::string(kHome) + "/root.ref", location);

  CommandLineScope commandLine(std::string("\"tollvane\" -p \"") + kHome + "\" -ls");
  bool made = false;
  app_->InitInstance([&] {
    made = true;
    return std::make_unique<QuietStartupDialog>();
  });
  ASSERT_TRUE(made);
  // InitInstance destroys the dialog; the log says what the proof found.
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Checking for the following server location: " + location), std::string::npos) << log;
  EXPECT_EQ(log.find("Server Validation Failed"), std::string::npos) << log;

  TestSearchJob job;
  job.m_nPlatformId = 2;
  job.m_bLogServers = 1;
  job.ListServerShares("\\\\" + server_->Address());
  std::vector<std::string> finds(job.m_strResults.begin(), job.m_strResults.begin() + job.m_nCount);
  std::sort(finds.begin(), finds.end());
  // "archive" has no entry of its own and the server none for every share: the guest is refused.
  EXPECT_EQ(finds, (std::vector<std::string>{location, server_->Unc("public")})) << ErrorLog();
  EXPECT_EQ(Count(ErrorLog(), "refused the guest"), 1u) << ErrorLog();
}

TEST_F(KeyringProofTest, TheEntryForTheShareComesBeforeTheOneForTheServer) {
  struct Case {
    const char* name;
    std::string sharePassword;   // empty: no entry for "private"
    std::string serverPassword;  // empty: no entry for the whole server
    int expected;
  };
  const Case cases[] = {
      {"share entry right, server entry wrong", smbtest::SmbServer::kAlicePassword, kWrongPassword, 1},
      // The share's entry, refused, is left; the guest is refused; the server's entry is tried.
      {"share entry wrong, server entry right", kWrongPassword, smbtest::SmbServer::kAlicePassword, 1},
      {"server entry alone", "", smbtest::SmbServer::kAlicePassword, 1},
      {"wrong password alone", kWrongPassword, "", 0},
      {"no entry", "", "", 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    keyring_->ClearSmbEntries();
    // The server's entry first: the keyring replaces an entry whose attributes all match the new
    // one's, so the share's entry stored first would be replaced by the server's.
    if (!row.serverPassword.empty()) Store("", row.serverPassword);
    if (!row.sharePassword.empty()) Store("private", row.sharePassword);
    std::string error;
    system_ = RealNetwork(error);  // a new search: the keyring is asked afresh
    ASSERT_TRUE(system_) << error;
    app_ = std::make_unique<CLocatorApp>(*system_);
    app_->m_strHomeDir = kHome;
    app_->m_strMarker = kDefaultMarker;
    EXPECT_EQ(app_->ValidateLocation(server_->Unc("private")), row.expected);
    // A wrong password fails as cleanly as the guest: nothing else is broken by it.
    EXPECT_EQ(app_->ValidateLocation(server_->Unc("public")), 1);
  }
}

// A password saved long ago and changed on the server since: each connection that offers it is
// a failed login on alice's account, and a domain locks accounts after a handful. A search
// offers it once, at most, and says so once; a share open to the guest is opened as the guest.
TEST_F(KeyringProofTest, AStalePasswordCostsOneFailedLoginAndIsReportedOnce) {
  struct Case {
    const char* name;
    std::string share;  // of the stale entry; empty: the whole server
    size_t refusedLogins;
  };
  const Case cases[] = {
      // Offered to private once the guest was refused there; archive then goes as the guest.
      {"for the whole server", "", 1},
      // Offered to public, refused, and public is opened as the guest.
      {"for a guest share", "public", 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    keyring_->ClearSmbEntries();
    Store(row.share, kWrongPassword);
    std::string error;
    system_ = RealNetwork(error);
    ASSERT_TRUE(system_) << error;
    app_ = std::make_unique<CLocatorApp>(*system_);
    app_->m_strHomeDir = kHome;
    app_->m_strMarker = kDefaultMarker;
    app_->m_bLogging = 1;
    const size_t before = server_->RefusedLogins("alice");
    directory_.Write("ERROR.log", "");

    // Two searches of the server in one run, each listing, proving and probing every share.
    for (int search = 0; search < 2; ++search) {
      TestSearchJob job;
      job.m_nPlatformId = 2;
      job.m_bLogServers = 1;
      job.ListServerShares("\\\\" + server_->Address());
      EXPECT_EQ(std::vector<std::string>(job.m_strResults.begin(), job.m_strResults.begin() + job.m_nCount),
                std::vector<std::string>{server_->Unc("public")});
    }
    EXPECT_EQ(server_->RefusedLogins("alice") - before, row.refusedLogins);
    const std::string log = ErrorLog();
    EXPECT_EQ(Count(log, "\\\\" + server_->Address() +
                             " refused the password that the desktop keyring holds for alice"),
              1u)
        << log;
  }
}

TEST_F(KeyringProofTest, ALockedKeyringReadsAsHoldingNothingAndIsNotUnlocked) {
  Store("private", smbtest::SmbServer::kAlicePassword);
  std::string error;
  ASSERT_TRUE(keyring_->Lock(error)) << error;
  EXPECT_EQ(app_->ValidateLocation(server_->Unc("private")), 0);
  // Nothing asked the keyring to unlock: it is still locked.
  const std::vector<smbtest::StoredSecret> entries = keyring_->SmbEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].secret.empty());
  ASSERT_TRUE(keyring_->Restart(error)) << error;
  system_ = RealNetwork(error);
  ASSERT_TRUE(system_) << error;
  app_ = std::make_unique<CLocatorApp>(*system_);
  app_->m_strHomeDir = kHome;
  app_->m_strMarker = kDefaultMarker;
  // Unlocked again (a restarted service), the same entry opens the share.
  EXPECT_EQ(app_->ValidateLocation(server_->Unc("private")), 1);
}

class NoKeyringProofTest : public KeyringProofTest {
 protected:
  void SetUp() override {
    // No Secret Service and no bus: the process must not have connected to one before.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tollvane-test-bus", 1);
    withoutKeyring_ = true;
    KeyringProofTest::SetUp();
  }
};

TEST_F(NoKeyringProofTest, WithoutAnyKeyringServiceTheProgramWorksAsBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: GLib keeps the first session bus it connected to for the whole process.
  EXPECT_EXIT(
      {
        const int guest = app_->ValidateLocation(server_->Unc("public"));
        const int refused = app_->ValidateLocation(server_->Unc("private"));
        app_->ValidateLocation(server_->Unc("archive"));
        const std::string log = ErrorLog();
        const size_t notes = Count(log, "The desktop keyring cannot be reached");
        std::fprintf(stderr, "guest=%d refused=%d notes=%zu\n", guest, refused, notes);
        // The child ran the fixture too: its server is its own to stop.
        server_->Stop();
        std::_Exit(guest == 1 && refused == 0 && notes == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "guest=1 refused=0 notes=1");
}

// Sets environment variables for a scope and puts back what was there.
class EnvironmentScope {
 public:
  EnvironmentScope(std::vector<std::pair<std::string, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      previous_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
      if (value != nullptr)
        ::setenv(name.c_str(), value, 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  ~EnvironmentScope() {
    for (const auto& [name, value] : previous_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// The installed program's proof of a guest share with no session bus (a terminal over SSH with X
// forwarding, an installer run through sudo): the network helper, a fresh process, starts no
// bus, runs no dbus-launch, and ERROR.log holds the proof's own lines and nothing else. Only a
// share that refuses the guest brings the keyring up, once.
TEST_F(NoKeyringProofTest, AGuestProofThroughTheHelperStartsNoBusAndLogsOnlyItsOwnLines) {
  TempDir fake;
  fake.Write("bin/dbus-launch", "#!/bin/sh\necho run >> " + fake.Path() + "/ran\nexit 1\n");
  ::chmod((fake / "bin/dbus-launch").c_str(), 0755);
  fake.MakeDirectory("runtime");
  const std::string path = fake.Path() + "/bin:" + std::getenv("PATH");
  const std::string runtime = fake / "runtime";
  // GLib launches a bus only for an X display: one is named, though none runs.
  EnvironmentScope environment({{"DBUS_SESSION_BUS_ADDRESS", nullptr},
                                {"XDG_RUNTIME_DIR", runtime.c_str()},
                                {"DISPLAY", ":97"},
                                {"PATH", path.c_str()}});
  platform::remote::RemoteOptions options;
  options.network.connectTimeoutMilliseconds = 1000;
  options.network.discovery = platform::gate::ServerDiscovery::Off;
  options.helperProgram = TOLLVANE_NETWORK_HELPER;
  options.searchHelpers = 1;
  platform::System system(std::make_unique<platform::remote::RemoteBackend>(options));
  CLocatorApp app(system);
  app.m_strHomeDir = kHome;
  app.m_strMarker = kDefaultMarker;
  app.m_bLogging = 1;
  EXPECT_EQ(app.ValidateLocation(server_->Unc("public")), 1);
  EXPECT_EQ(ErrorLog(),
            "Checking for the following server location: " + app.CheckPath(server_->Unc("public")) + "\n");
  EXPECT_EQ(app.ValidateLocation(server_->Unc("private")), 0);
  EXPECT_EQ(app.ValidateLocation(server_->Unc("archive")), 0);
  EXPECT_EQ(Count(ErrorLog(), "The desktop keyring cannot be reached"), 1u) << ErrorLog();
  EXPECT_FALSE(fake.Exists("ran")) << "dbus-launch was run";
}

}  // namespace
