// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "app/LocatorApp.h"
#include "app/StartupDialog.h"
#include "app/UserProof.h"
#include "harness/KeyringDaemon.h"
#include "harness/SmbServer.h"
#include "system/PasswordPrompt.h"
#include "system/System.h"
#include "base/TextConversion.h"
#include "network/credentials/Keyring.h"
#include "network/remote/RemoteBackend.h"
#include "support/AppFixture.h"
#include "support/SearchFixture.h"
#include "support/TempDir.h"
#include "support/QuietStartupDialog.h"
#include "support/RecordingDesktop.h"

// Shares that refuse the guest, reached as the installed program reaches them: through the real
// network helpers. A real smbd whose share "private" only alice may enter, a real Secret Service
// on a private bus, the password prompt answered by the test.
namespace {

// Proves a share closed to guests through real helper processes, with the password coming from the
// keyring or from a scripted prompt. For each run the fixture builds a RemoteBackend, the System
// that owns it and a CLocatorApp on top; the prompt handler hands out answers_ in order and notes
// each request in reasons_. Tests set up a stored entry or the answers, validate the private
// share, then repeat lookups from the main thread and from a second one, which reach different
// helpers. Afterwards they inspect the keyring, the log and, in one test, process data, output and
// files for the password.
constexpr const char* kWrongPassword = "not-alices-password";
// Relative, so it lies inside the temporary directory the test runs in. The shares hold
// "Suite/Client" without the leading "home".
constexpr const char* kHome = "home/Suite/Client";
constexpr const char* kPassword = smbtest::SmbServer::kAlicePassword;

// Reads to the end of the stream instead of asking for a size, since files under /proc report
// none. Binary mode keeps the NUL bytes between arguments, and a file that cannot be opened gives
// an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HelperCredentialsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
    server_ = std::make_unique<smbtest::SmbServer>(std::vector<smbtest::ShareDefinition>{
        {"public", smbtest::ShareAccess::Guest}, {"private", smbtest::ShareAccess::AliceOnly},
        {"queue", smbtest::ShareAccess::Guest, /*printer=*/true},
        {"guarded-queue", smbtest::ShareAccess::AliceOnly, /*printer=*/true}});
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    smbtest::WriteFile(server_->ShareDirectory("public") + "/Suite/Client/WIN.version", "1");
    smbtest::WriteFile(server_->ShareDirectory("private") + "/Suite/Client/WIN.version", "1");
    keyring_ = smbtest::SharedKeyring(error);
    ASSERT_NE(keyring_, nullptr) << error;
    keyring_->ClearSmbEntries();
    NewRun();
    desktop_.AnswerPrompts([this](const platform::PasswordRequest& request) -> std::optional<platform::PasswordAnswer> {
      reasons_.push_back(request.reason);
      if (reasons_.size() > answers_.size()) return std::nullopt;
      const Answer& given = answers_[reasons_.size() - 1];
      platform::PasswordAnswer answer;
      answer.credentials = {"alice", "", platform::SecretText(given.password)};
      answer.remember = given.remember;
      return answer;
    });
  }

  void TearDown() override {
    if (keyring_ == nullptr) return;
    keyring_->ClearSmbEntries();
  }

  // A fresh program: credentials typed before are gone with the old one.
  void NewRun() {
    app_.reset();
    system_.reset();
    platform::remote::RemoteOptions options;
    options.network.connectTimeoutMilliseconds = 1000;
    options.network.discovery = platform::gate::ServerDiscovery::Off;
    options.helperProgram = TOLLVANE_NETWORK_HELPER;
    options.searchHelpers = 2;
    auto backend = std::make_unique<platform::remote::RemoteBackend>(options);
    ASSERT_TRUE(backend->InitializationError().empty()) << backend->InitializationError();
    remote_ = backend.get();
    system_ = std::make_unique<platform::System>(std::move(backend), desktop_);
    app_ = std::make_unique<CLocatorApp>(*system_);
    app_->m_strHomeDir = kHome;
    app_->m_strMarker = kDefaultMarker;
    app_->m_bLogging = 1;
    reasons_.clear();
  }

  // An entry for every share of the server, as a file manager saves one without a share.
  void StoreForServer(const std::string& user, const std::string& password) {
    std::string error;
    ASSERT_TRUE(keyring_->StoreNetworkPassword(
        {{"user", user}, {"server", server_->Address()}, {"protocol", "smb"}, {"domain", "WORKGROUP"}},
        password, error))
        << error;
  }

  void Store(const std::string& share, const std::string& password) {
    std::string error;
    // The share goes into "object", so the entry is for one share of this server and not for the
    // whole server.
    ASSERT_TRUE(keyring_->StoreNetworkPassword({{"user", "alice"}, {"server", server_->Address()},
                                                {"protocol", "smb"}, {"domain", "WORKGROUP"},
                                                {"object", share}},
                                               password, error))
        << error;
  }

  // What the search's helpers answer, from a thread of their own as the search asks.
  uint32_t FromSearchHelper(const std::string& path) {
    uint32_t result = 0;
    std::thread search([&] { result = system_->Network().FindFirst(path); });
    // Joining before the return makes the plain variable fit to read without a lock.
    search.join();
    return result;
  }

  // Every helper's command line and environment while it runs.
  std::string HelperArgumentsAndEnvironment() {
    std::string text;
    // Has to run while the helpers live: a process that has ended contributes only empty text.
    for (pid_t helper : remote_->HelperProcessIds()) {
      const std::string directory = "/proc/" + std::to_string(helper);
      text += FileText(directory + "/cmdline") + FileText(directory + "/environ");
    }
    return text;
  }

  // Every file below the run's directory.
  std::string FilesOfTheRun() const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_.Path()))
      if (entry.is_regular_file()) text += FileText(entry.path()) + "\n";
    return text;
  }

  std::string CheckPath(const std::string& share) {
    return app_->CheckPath(server_->Unc(share));
  }

  struct Answer {
    std::string password;
    bool remember = false;
  };
  std::vector<Answer> answers_;
  std::vector<std::string> reasons_;
  TempDir directory_;
  CurrentDirectoryScope inDirectory_{directory_.Path()};
  std::unique_ptr<smbtest::SmbServer> server_;
  smbtest::KeyringDaemon* keyring_ = nullptr;
  RecordingDesktop desktop_;
  std::unique_ptr<platform::System> system_;
  platform::remote::RemoteBackend* remote_ = nullptr;
  std::unique_ptr<CLocatorApp> app_;
};

TEST_F(HelperCredentialsTest, StoredEntryProvesTheShareAtStartUpAndInASearch) {
  Store("private", kPassword);
  const std::string location = server_->Unc("private");
  // The start-up check reads its location from this file, so it must exist before InitInstance
  // runs.
  directory_.Write(std::string(kHome) + "/root.ref", location);
  CommandLineScope commandLine(std::string("\"tollvane\" -p \"") + kHome + "\" -ls");
  app_->InitInstance([] { return std::make_unique<QuietStartupDialog>(); });
  const std::string log = directory_.Read("ERROR.log");
  EXPECT_NE(log.find("Checking for the following server location: " + location), std::string::npos) << log;
  EXPECT_EQ(log.find("Server Validation Failed"), std::string::npos) << log;

  std::vector<std::string> finds;
  std::thread search([&] {
    TestSearchJob job;
    job.m_nPlatformId = 2;
    job.m_bLogServers = 1;
    job.ListServerShares("\\\\" + server_->Address());
    // Only the first m_nCount entries are results, so the copy stops there.
    finds.assign(job.m_strResults.begin(), job.m_strResults.begin() + job.m_nCount);
  });
  search.join();
  // The order in which shares are proven is not part of the test. Sorted, "private" comes before
  // "public".
  std::sort(finds.begin(), finds.end());
  EXPECT_EQ(finds, (std::vector<std::string>{location, server_->Unc("public")}));
  EXPECT_TRUE(reasons_.empty()) << "the keyring's entry needs no prompt";
}

TEST_F(HelperCredentialsTest, TheTypedAnswerServesEveryHelperOfTheRunAndNoFileHoldsIt) {
  // A single answer: if any helper asked again, the request would be declined and reasons_ would
  // grow past one.
  answers_ = {{kPassword}};
  // Capturing starts before the prompt is answered and ends after the last lookup, so the output
  // of the whole exchange is searched.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  UserProof proof(*app_);
  EXPECT_EQ(proof.Validate(server_->Unc("private")), 1);
  EXPECT_EQ(reasons_.size(), 1u);
  // A search helper was never told by the prompt; it was handed the answer before its call.
  EXPECT_EQ(FromSearchHelper(CheckPath("private")), 0u);
  // Taken before the kill, while the helpers that were given the password are still running.
  const std::string whileRunning = HelperArgumentsAndEnvironment();
  // A dialog helper started in place of a dead one gets it as well.
  const std::vector<pid_t> helpers = remote_->HelperProcessIds();
  ASSERT_FALSE(helpers.empty());
  ::kill(helpers.front(), SIGKILL);
  // The first lookup finds its helper dead and fails; the second is served by the replacement,
  // whose process id must differ from the killed one.
  EXPECT_NE(system_->Network().FindFirst(CheckPath("private")), 0u) << "the call the kill ended";
  EXPECT_EQ(system_->Network().FindFirst(CheckPath("private")), 0u);
  EXPECT_NE(remote_->HelperProcessIds().front(), helpers.front());
  const std::string streams = testing::internal::GetCapturedStdout() +
                              testing::internal::GetCapturedStderr();
  // Has to precede the reading of the log below, which expects the refusal notice in it.
  app_->LogNetworkNotices();

  EXPECT_TRUE(keyring_->SmbEntries().empty()) << "the box was off";
  const std::string log = directory_.Read("ERROR.log");
  // Every helper met the refusal of the guest; the log has it once.
  size_t refusals = 0;
  for (size_t at = log.find("refused the guest"); at != std::string::npos;
       at = log.find("refused the guest", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 1u) << log;
  // Without this, a failed read of /proc would leave the text empty and the search for the
  // password would pass on nothing.
  EXPECT_FALSE(whileRunning.empty());
  EXPECT_EQ(whileRunning.find(kPassword), std::string::npos);
  EXPECT_EQ(streams.find(kPassword), std::string::npos) << streams;
  EXPECT_EQ(FilesOfTheRun().find(kPassword), std::string::npos);
}

TEST_F(HelperCredentialsTest, TheAnswersToThePromptAndWhatTheKeyringKeeps) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    int proven;
    std::vector<std::string> reasons;
    bool stored;
  };
  // An empty reason marks the first request, kCredentialsRefused the one after a wrong password.
  // "Wrong twice" ticks the box on its last answer and still expects nothing stored: only a
  // password that proved the share is kept. "Cancelled" has no answers, so the first request is
  // declined.
  const Case cases[] = {
      {"right, box off", {{kPassword, false}}, 1, {""}, false},
      {"right, box ticked", {{kPassword, true}}, 1, {""}, true},
      {"wrong, then right", {{kWrongPassword}, {kPassword}}, 1, {"", kCredentialsRefused}, false},
      {"wrong twice", {{kWrongPassword}, {kWrongPassword, true}}, 0, {"", kCredentialsRefused}, false},
      {"cancelled", {}, 0, {""}, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    keyring_->ClearSmbEntries();
    // Comes before the answers are set and gives each row new helpers, so no password from the row
    // before can prove the share.
    NewRun();
    answers_ = row.answers;
    UserProof proof(*app_);
    EXPECT_EQ(proof.Validate(server_->Unc("private")), row.proven);
    EXPECT_EQ(reasons_, row.reasons);
    // A refused answer is not left with any helper: the next run's search helper goes as guest.
    if (row.proven == 0) {
      EXPECT_NE(FromSearchHelper(CheckPath("private")), 0u);
    }
    const std::vector<smbtest::StoredSecret> entries = keyring_->SmbEntries();
    // Stops the test on a wrong count, which also guards the access to entries[0] below.
    ASSERT_EQ(entries.size(), row.stored ? 1u : 0u);
    if (!row.stored) continue;
    const smbtest::KeyringAttributes& attributes = entries[0].attributes;
    EXPECT_EQ(entries[0].secret, kPassword);
    // Compares just the attributes listed here; the entry may carry others.
    for (const auto& [name, value] : smbtest::KeyringAttributes{
             {"xdg:schema", "org.gnome.keyring.NetworkPassword"}, {"protocol", "smb"},
             {"server", server_->Address()}, {"user", "alice"}, {"object", "private"}}) {
      const auto found = attributes.find(name);
      ASSERT_NE(found, attributes.end()) << name;
      EXPECT_EQ(found->second, value) << name;
    }
  }
}

// A printer's queue and an IPC share can hold no marker: a refusal there says nothing about the
// account, and no password is asked for, whether or not a listing told the helper the share's
// kind before. A disk share that refuses the guest still asks.
TEST_F(HelperCredentialsTest, NoPromptForPrinterOrIpcShares) {
  struct Case {
    const char* share;
    int proven;
    size_t prompts;
  };
  const Case cases[] = {
      {"queue", 0, 0}, {"guarded-queue", 0, 0}, {"IPC$", 0, 0}, {"private", 1, 1}};
  for (const bool listedFirst : {false, true}) {
    for (const Case& row : cases) {
      SCOPED_TRACE(std::string(row.share) + (listedFirst ? ", listed first" : ""));
      NewRun();
      answers_ = {{kPassword}};
      if (listedFirst) {
        platform::ShareBatchNT batch;
        ASSERT_EQ(system_->Network()
                      .ShareEnumNT(platform::WideFromNarrow("\\\\" + server_->Address()), 0, batch)
                      .result,
                  0u);
      }
      UserProof proof(*app_);
      EXPECT_EQ(proof.Validate(server_->Unc(row.share)), row.proven);
      EXPECT_EQ(reasons_.size(), row.prompts);
    }
  }
}

}  // namespace

namespace {

// Of the keyring's entries for the whole server, each is tried once, in the order the keyring
// lists them, at the server's IPC share, until one is accepted: alice's right password and a
// wrong one for another account open the share whichever comes first, and the wrong one costs
// one refused login at most.
TEST_F(HelperCredentialsTest, TheEntriesForTheWholeServerAreTriedOnceEachUntilOneOpensTheShare) {
  StoreForServer("alice", kPassword);
  StoreForServer("nobody-here", kWrongPassword);
  platform::Keyring keyring;
  const platform::KeyringAnswer listed = keyring.Find(server_->Address());
  ASSERT_EQ(listed.entries.size(), 2u);
  const size_t before = server_->RefusedLogins("nobody-here");
  EXPECT_EQ(system_->Network().FindFirst(CheckPath("private")), 0u);
  EXPECT_EQ(FromSearchHelper(CheckPath("private")), 0u);
  EXPECT_TRUE(reasons_.empty());
  EXPECT_LE(server_->RefusedLogins("nobody-here") - before, 2u) << "once for each helper";
}

// An answer that the server refused is taken back from the helper that was handed it: a later
// proof goes with what the keyring holds by then, not with the refused answer.
TEST_F(HelperCredentialsTest, ARefusedAnswerIsForgottenByTheHelperThatHadIt) {
  answers_ = {{kWrongPassword}};
  UserProof proof(*app_);
  EXPECT_EQ(proof.Validate(server_->Unc("private")), 0);
  ASSERT_EQ(reasons_.size(), 2u) << "asked again, then cancelled";
  Store("private", kPassword);
  // A new walk asks the keyring afresh.
  std::unique_ptr<platform::EnumCursor> cursor;
  system_->Network().OpenEnum(nullptr, cursor);
  EXPECT_EQ(system_->Network().FindFirst(CheckPath("private")), 0u);
}

}  // namespace
