// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "network/credentials/CredentialStore.h"
#include "network/credentials/Keyring.h"
#include "base/SecretText.h"
#include "harness/KeyringDaemon.h"
#include "support/TempDir.h"

// Which credentials a share is opened with, read from a real Secret Service on a private bus
// with entries stored by secret-tool, as a file manager stores them.
namespace {

class CredentialStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    keyring_ = smbtest::SharedKeyring(error);
    ASSERT_NE(keyring_, nullptr) << error;
    keyring_->ClearSmbEntries();
  }

  // The keyring outlives the test: later tests of the program must find it empty.
  void TearDown() override {
    if (keyring_ != nullptr) keyring_->ClearSmbEntries();
  }

  void Store(smbtest::KeyringAttributes attributes, const std::string& password) {
    attributes["protocol"] = "smb";
    std::string error;
    ASSERT_TRUE(keyring_->StoreNetworkPassword(attributes, password, error)) << error;
  }

  static std::string Password(const std::optional<platform::Credentials>& found) {
    return found ? std::string(found->password.View()) : "(guest)";
  }

  smbtest::KeyringDaemon* keyring_ = nullptr;
  platform::Keyring keyring;
  platform::CredentialStore store{keyring};
};

TEST_F(CredentialStoreTest, ChoosesTheUsersAnswerThenTheShareThenTheGuestThenTheServer) {
  Store({{"server", "files"}, {"user", "alice"}, {"object", "Private"}, {"domain", "OFFICE"}}, "for-private");
  Store({{"server", "files"}, {"user", "bob"}}, "for-the-server");
  Store({{"server", "other"}, {"user", "carol"}, {"object", "private"}}, "other-server");
  Store({{"server", "files"}, {"object", "nobody"}}, "without-a-user");

  struct Case {
    const char* name;
    std::string host;
    std::string share;
    std::string expected;
    // The guest was refused there first.
    bool guestRefused;
  };
  const Case cases[] = {
      {"the share's own entry", "files", "private", "for-private", false},
      {"share names fold case", "FILES", "PRIVATE", "for-private", false},
      {"another share: the guest first", "files", "public", "(guest)", false},
      {"the share listing: the guest first", "files", "IPC$", "(guest)", false},
      {"a share that refused the guest: the server's entry", "files", "archive", "for-the-server", true},
      {"the listing, refused to the guest: the server's entry", "files", "ipc$", "for-the-server", true},
      {"an entry without a user is no entry", "files", "nobody", "for-the-server", true},
      {"a server without entries: the guest", "elsewhere", "private", "(guest)", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.guestRefused) {
      EXPECT_EQ(Password(store.Find(row.host, row.share)), "(guest)");
      EXPECT_TRUE(store.Refused(row.host, row.host, row.share));
    }
    // A saved password goes to a share only once the server accepted it at its IPC share.
    if (store.BeginVerification(row.host, row.share)) {
      EXPECT_EQ(Password(store.Find(row.host, "IPC$")), row.expected);
      EXPECT_EQ(Password(store.Find(row.host, "anything")), row.expected);
      EXPECT_EQ(Password(store.Find("another host", row.share)), "(guest)");
      EXPECT_EQ(Password(store.Find(row.host, row.share)), row.expected);
      store.EndVerification(row.host, platform::CredentialStore::Verdict::Accepted);
    }
    EXPECT_FALSE(store.BeginVerification(row.host, row.share));
    EXPECT_EQ(Password(store.Find(row.host, row.share)), row.expected);
  }
  const std::optional<platform::Credentials> found = store.Find("files", "private");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->user, "alice");
  EXPECT_EQ(found->domain, "OFFICE");

  // The address that the client connects to finds the entries saved under the server's name.
  store.NoteHost("10.1.2.3", "files");
  EXPECT_EQ(Password(store.Find("10.1.2.3", "private")), "for-private");

  platform::Credentials typed{"dave", "", platform::SecretText("typed-by-the-user")};
  store.Supply("FILES", "Private", &typed);
  EXPECT_FALSE(store.BeginVerification("10.1.2.3", "private"));
  EXPECT_EQ(Password(store.Find("10.1.2.3", "private")), "typed-by-the-user");
  EXPECT_EQ(Password(store.Find("files", "public")), "(guest)");
  store.Supply("files", "private", nullptr);
  EXPECT_EQ(Password(store.Find("files", "private")), "for-private");
  EXPECT_TRUE(store.TakeNotices().empty());
}

// Of several entries for the whole server, each is verified in the order that the keyring lists
// them, whichever order they were saved in, and a share that refused the guest opens with the
// first that the server accepted.
TEST_F(CredentialStoreTest, TheEntriesForTheWholeServerAreVerifiedInTheKeyringsOrder) {
  using Verdict = platform::CredentialStore::Verdict;
  Store({{"server", "files"}, {"user", "bob"}}, "saved-first");
  Store({{"server", "files"}, {"user", "carol"}}, "saved-second");
  Store({{"server", "files"}, {"user", "dave"}}, "saved-third");
  const platform::KeyringAnswer listed = keyring.Find("files");
  ASSERT_EQ(listed.entries.size(), 3u);
  EXPECT_EQ(Password(store.Find("files", "public")), "(guest)");
  EXPECT_TRUE(store.Refused("files", "files", "public"));
  ASSERT_TRUE(store.BeginVerification("files", "public"));
  EXPECT_EQ(Password(store.Find("files", "")), listed.entries[0].credentials.password.View());
  store.EndVerification("files", Verdict::Refused);
  ASSERT_TRUE(store.BeginVerification("files", "public"));
  EXPECT_EQ(Password(store.Find("files", "")), listed.entries[1].credentials.password.View());
  store.EndVerification("files", Verdict::Accepted);
  EXPECT_FALSE(store.BeginVerification("files", "public"));
  EXPECT_EQ(Password(store.Find("files", "public")), listed.entries[1].credentials.password.View());
  EXPECT_EQ(store.Find("files", "public")->user, listed.entries[1].credentials.user);
}

TEST_F(CredentialStoreTest, AsksTheKeyringOncePerServerUntilTheNextSearch) {
  EXPECT_FALSE(store.BeginVerification("files", "private"));
  Store({{"server", "files"}, {"user", "alice"}, {"object", "private"}}, "saved-meanwhile");
  EXPECT_FALSE(store.BeginVerification("files", "private"));
  EXPECT_EQ(Password(store.Find("files", "private")), "(guest)");
  store.BeginSearch();
  ASSERT_TRUE(store.BeginVerification("files", "private"));
  store.EndVerification("files", platform::CredentialStore::Verdict::Accepted);
  EXPECT_EQ(Password(store.Find("files", "private")), "saved-meanwhile");
}

TEST_F(CredentialStoreTest, RemembersOnlyWhatWasSuppliedWithTheNetworkSchema) {
  EXPECT_FALSE(store.Remember("files", "private").empty());
  EXPECT_TRUE(keyring_->SmbEntries().empty());

  platform::Credentials typed{"alice", "OFFICE", platform::SecretText("remembered-secret")};
  store.Supply("files", "private", &typed);
  EXPECT_EQ(store.Remember("files", "private"), "");
  const std::vector<smbtest::StoredSecret> entries = keyring_->SmbEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].secret, "remembered-secret");
  EXPECT_EQ(entries[0].attributes,
            (smbtest::KeyringAttributes{{"xdg:schema", "org.gnome.keyring.NetworkPassword"},
                                        {"protocol", "smb"},
                                        {"server", "files"},
                                        {"user", "alice"},
                                        {"domain", "OFFICE"},
                                        {"object", "private"}}));
  // A new run finds it there, the user's answer long gone.
  platform::CredentialStore nextRun(keyring);
  ASSERT_TRUE(nextRun.BeginVerification("files", "private"));
  EXPECT_EQ(Password(nextRun.Find("files", "IPC$")), "remembered-secret");
}

// Every refused password is a failed login on the user's account: a saved one goes to the
// server once, for its verification, and is offered to no share after a refusal.
TEST_F(CredentialStoreTest, ARefusedPasswordIsNotOfferedToTheServerAgain) {
  using Verdict = platform::CredentialStore::Verdict;
  Store({{"server", "files"}, {"user", "alice"}}, "stale-for-the-server");
  Store({{"server", "files"}, {"user", "alice"}, {"object", "private"}}, "stale-for-private");
  store.NoteHost("10.1.2.3", "files");

  // private: its own entry, refused at its verification; the guest, refused by the share; the
  // server's entry, refused at its verification; then nothing is left.
  ASSERT_TRUE(store.BeginVerification("10.1.2.3", "private"));
  EXPECT_EQ(Password(store.Find("10.1.2.3", "IPC$")), "stale-for-private");
  store.EndVerification("files", Verdict::Refused);
  EXPECT_FALSE(store.BeginVerification("10.1.2.3", "private"));
  EXPECT_EQ(Password(store.Find("10.1.2.3", "private")), "(guest)");
  EXPECT_TRUE(store.Refused("files", "10.1.2.3", "private"));
  ASSERT_TRUE(store.BeginVerification("10.1.2.3", "private"));
  EXPECT_EQ(Password(store.Find("10.1.2.3", "IPC$")), "stale-for-the-server");
  store.EndVerification("files", Verdict::Refused);
  EXPECT_FALSE(store.BeginVerification("10.1.2.3", "private"));
  EXPECT_EQ(Password(store.Find("10.1.2.3", "private")), "(guest)");
  EXPECT_FALSE(store.Refused("files", "10.1.2.3", "private"));

  // Another share that refuses the guest: the server's entry is refused already.
  EXPECT_EQ(Password(store.Find("10.1.2.3", "archive")), "(guest)");
  EXPECT_FALSE(store.Refused("files", "10.1.2.3", "archive"));
  EXPECT_FALSE(store.BeginVerification("10.1.2.3", "archive"));

  // Each refusal says so (ERROR.log says each line once).
  const std::string savedRefused =
      "\\\\files refused the password that the desktop keyring holds for alice: it is not offered "
      "to the server again\n";
  const std::string guestRefused =
      "\\\\files refused the guest, and neither the desktop keyring nor the user gave a password "
      "that it accepts\n";
  const std::vector<std::string> notices = store.TakeNotices();
  EXPECT_EQ(notices, (std::vector<std::string>{savedRefused, savedRefused, guestRefused, guestRefused}));

  // A new search asks the keyring again, and the refused passwords stay refused; one corrected
  // in the keyring meanwhile is tried.
  store.BeginSearch();
  EXPECT_FALSE(store.BeginVerification("10.1.2.3", "private"));
  Store({{"server", "files"}, {"user", "alice"}, {"object", "private"}}, "corrected");
  store.BeginSearch();
  ASSERT_TRUE(store.BeginVerification("10.1.2.3", "private"));
  store.EndVerification("files", Verdict::Accepted);
  EXPECT_EQ(Password(store.Find("10.1.2.3", "private")), "corrected");

  // An accepted password whose account the share refuses (a server may map an account it does
  // not know to its guest) is not offered to that share again in the search: what follows it
  // is. A server that could not be asked leaves a password unoffered, and unasked, until the
  // next search.
  EXPECT_TRUE(store.Refused("files", "10.1.2.3", "private"));
  EXPECT_EQ(Password(store.Find("10.1.2.3", "private")), "(guest)");
  EXPECT_FALSE(store.Refused("files", "10.1.2.3", "private"));
  Store({{"server", "other"}, {"user", "alice"}, {"object", "share"}}, "for-other");
  ASSERT_TRUE(store.BeginVerification("other", "share"));
  store.EndVerification("other", Verdict::Unknown);
  EXPECT_EQ(Password(store.Find("other", "share")), "(guest)");
  EXPECT_FALSE(store.BeginVerification("other", "share"));
  store.BeginSearch();
  EXPECT_TRUE(store.BeginVerification("other", "share"));
  store.EndVerification("other", Verdict::Unknown);
  EXPECT_EQ(store.TakeNotices().size(), 1u);
}

// A password is bound to the address that accepted it for its name: a host that answers for the
// name later (one that announced it) is not offered it, whether the user typed it or the keyring
// holds it, and its refusal of the guest leads to the prompt as for a server never given one.
TEST_F(CredentialStoreTest, APasswordIsNotSentToAnotherAddressThatAnswersForItsName) {
  using Verdict = platform::CredentialStore::Verdict;
  Store({{"server", "files2"}, {"user", "bob"}}, "saved-for-files2");
  const platform::Credentials typed{"alice", "OFFICE", platform::SecretText("typed-for-files1")};
  store.Supply("FILES1", "docs", &typed);
  store.NoteHost("192.0.2.1", "FILES1");
  store.NoteHost("192.0.2.3", "files2");
  ASSERT_EQ(Password(store.Find("192.0.2.1", "docs")), "typed-for-files1");
  store.Accepted("FILES1", "192.0.2.1", "docs");
  // files2's share refuses the guest; the server's saved password is verified, and accepted.
  ASSERT_EQ(Password(store.Find("192.0.2.3", "private")), "(guest)");
  ASSERT_TRUE(store.Refused("files2", "192.0.2.3", "private"));
  ASSERT_TRUE(store.BeginVerification("192.0.2.3", "private"));
  store.EndVerification("files2", Verdict::Accepted);
  // Both names are now also announced from 192.0.2.2.
  store.NoteHost("192.0.2.2", "FILES1");
  store.NoteHost("192.0.2.2", "files2");

  struct Case {
    const char* name;
    std::string host;
    std::string share;
    std::string offered;
  };
  const Case cases[] = {
      {"the typed password, at the address that accepted it", "192.0.2.1", "docs", "typed-for-files1"},
      {"the typed password, at the other address", "192.0.2.2", "docs", "(guest)"},
      {"the saved password, at the address that accepted it", "192.0.2.3", "private", "saved-for-files2"},
      {"the saved password, at the other address", "192.0.2.2", "private", "(guest)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.share == "private" && c.host == "192.0.2.2") {
      // The share refuses the guest here too, and nothing is left to offer: the prompt follows.
      EXPECT_EQ(Password(store.Find(c.host, c.share)), "(guest)");
      EXPECT_FALSE(store.Refused("files2", c.host, c.share));
      EXPECT_FALSE(store.BeginVerification(c.host, c.share));
    }
    EXPECT_EQ(Password(store.Find(c.host, c.share)), c.offered);
  }
  // At the other address the guest refused leaves nothing: the prompt follows.
  EXPECT_FALSE(store.Refused("FILES1", "192.0.2.2", "docs"));

  // A name that only one address answers for is unaffected.
  const platform::Credentials other{"carol", "", platform::SecretText("typed-for-files3")};
  store.Supply("FILES3", "docs", &other);
  store.NoteHost("192.0.2.4", "FILES3");
  EXPECT_EQ(Password(store.Find("192.0.2.4", "docs")), "typed-for-files3");

  const std::vector<std::string> notices = store.TakeNotices();
  for (const char* line :
       {"The credentials given for \\\\FILES1 were accepted at 192.0.2.1 and were not sent to "
        "192.0.2.2, which answers for the name now\n",
        "The credentials given for \\\\files2 were accepted at 192.0.2.3 and were not sent to "
        "192.0.2.2, which answers for the name now\n"})
    EXPECT_NE(std::find(notices.begin(), notices.end(), line), notices.end()) << line;
  for (const std::string& notice : notices) EXPECT_EQ(notice.find("typed-for"), std::string::npos);

  // Typed anew, the answer goes to whichever address answers for the name now.
  store.Supply("FILES1", "docs", &typed);
  EXPECT_EQ(Password(store.Find("192.0.2.2", "docs")), "typed-for-files1");
}

// Calls made side by side (the search working on several servers at once) each hand their lines to the
// thread that made them: a line never goes with another call that ended first. Every refused call
// says so, in every search; ERROR.log says each line once.
TEST_F(CredentialStoreTest, GivesEachRefusalToTheThreadWhoseCallMetIt) {
  const auto refuse = [&](const std::string& server) {
    store.Find(server, "share");
    return store.Refused(server, server, "share");
  };
  EXPECT_FALSE(refuse("files"));
  EXPECT_FALSE(refuse("FILES"));
  std::vector<std::string> elsewhere;
  std::thread([&] {
    EXPECT_FALSE(refuse("other"));
    elsewhere = store.TakeNotices();
  }).join();
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0].rfind("\\\\other refused the guest", 0), 0u) << elsewhere[0];
  const std::vector<std::string> notices = store.TakeNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].rfind("\\\\files refused the guest", 0), 0u) << notices[0];
  EXPECT_EQ(notices[1].rfind("\\\\FILES refused the guest", 0), 0u) << notices[1];
  EXPECT_TRUE(store.TakeNotices().empty());
  refuse("files");
  EXPECT_EQ(store.TakeNotices().size(), 1u);
  store.BeginSearch();
  refuse("files");
  EXPECT_EQ(store.TakeNotices().size(), 1u);
}

// Where no session bus runs, GLib would start one through dbus-launch. Each row runs in a fresh
// process (GLib keeps the first session bus it connected to), with a dbus-launch on the PATH
// that records being run: it never is, the keyring holds nothing, and it is spoken of only
// where a share refused the guest and the keyring was the next step (by each such call; the log
// says it once).
TEST(KeyringWithoutService, IsNoEntryStartsNoBusAndIsSpokenOfOnlyWhereNeeded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    const char* address;  // null: DBUS_SESSION_BUS_ADDRESS unset
    const char* problem;
  };
  const Case cases[] = {
      {"no address and no bus socket", nullptr, "DBUS_SESSION_BUS_ADDRESS is not set"},
      {"an address that asks for a bus to be started", "autolaunch:", "asks for one to be started"},
      {"an address where nothing listens", "unix:path=/nonexistent/tollvane-test-bus", "no session bus"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir directory;
    directory.Write("bin/dbus-launch", "#!/bin/sh\necho run >> " + directory.Path() + "/ran\nexit 1\n");
    ::chmod((directory / "bin/dbus-launch").c_str(), 0755);
    directory.MakeDirectory("runtime");
    EXPECT_EXIT(
        {
          if (row.address != nullptr)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", row.address, 1);
          else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
          ::setenv("XDG_RUNTIME_DIR", (directory / "runtime").c_str(), 1);
          ::setenv("PATH", (directory.Path() + "/bin:" + std::getenv("PATH")).c_str(), 1);
          // GLib launches a bus only for an X display: one is named, as over SSH with X
          // forwarding or under sudo, though none runs.
          ::setenv("DISPLAY", ":97", 1);
          platform::Keyring keyring;
          platform::CredentialStore store(keyring);
          const bool guest = !store.Find("files", "public") && !store.Find("files", "private");
          const size_t beforeRefusal = store.TakeNotices().size();
          store.Refused("files", "files", "private");
          store.Find("other", "share");
          store.Refused("other", "other", "share");
          const std::vector<std::string> notices = store.TakeNotices();
          size_t keyringNotes = 0;
          bool problemNamed = false;
          for (const std::string& notice : notices) {
            if (notice.rfind("The desktop keyring cannot be reached", 0) != 0) continue;
            ++keyringNotes;
            problemNamed = notice.find(row.problem) != std::string::npos;
          }
          std::fprintf(stderr, "guest=%d before=%zu keyring=%zu named=%d notices=%zu ran=%d\n",
                       guest ? 1 : 0, beforeRefusal, keyringNotes, problemNamed ? 1 : 0,
                       notices.size(), directory.Exists("ran") ? 1 : 0);
          std::_Exit(0);
        },
        testing::ExitedWithCode(0), "guest=1 before=0 keyring=2 named=1 notices=4 ran=0");
  }
}

// The buffer's mapping as /proc/self/smaps describes it: its VmFlags line.
std::string MappingFlags(const void* address) {
  std::ifstream maps("/proc/self/smaps");
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> start >> dash >> end && dash == '-') inside = wanted >= start && wanted < end;
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}

TEST(SecretText, IsKeptOutOfCoreDumpsAndMovesWithoutCopies) {
  platform::SecretText secret("a password");
  EXPECT_EQ(secret.View(), "a password");
  EXPECT_NE(MappingFlags(secret.Data()).find(" dd"), std::string::npos) << MappingFlags(secret.Data());
  const char* where = secret.Data();
  platform::SecretText moved(std::move(secret));
  EXPECT_EQ(moved.Data(), where);
  EXPECT_TRUE(secret.Empty());
  EXPECT_STREQ(secret.Data(), "");
  moved.Clear();
  EXPECT_TRUE(moved.Empty());
  EXPECT_EQ(MappingFlags(where), "");  // given back
}

}  // namespace
