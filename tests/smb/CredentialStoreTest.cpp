// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/credentials/CredentialStore.h"
#include "platform/credentials/Keyring.h"
#include "platform/SecretText.h"
#include "harness/KeyringDaemon.h"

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

TEST_F(CredentialStoreTest, ChoosesTheUsersAnswerThenTheShareThenTheServer) {
  Store({{"server", "files"}, {"user", "alice"}, {"object", "Private"}, {"domain", "OFFICE"}}, "for-private");
  Store({{"server", "files"}, {"user", "bob"}}, "for-the-server");
  Store({{"server", "other"}, {"user", "carol"}, {"object", "private"}}, "other-server");
  Store({{"server", "files"}, {"object", "nobody"}}, "without-a-user");

  struct Case {
    const char* name;
    std::string host;
    std::string share;
    std::string expected;
  };
  const Case cases[] = {
      {"the share's own entry", "files", "private", "for-private"},
      {"share names fold case", "FILES", "PRIVATE", "for-private"},
      {"another share: the server's entry", "files", "public", "for-the-server"},
      {"the share listing: the server's entry", "files", "IPC$", "for-the-server"},
      {"an entry without a user is no entry", "files", "nobody", "for-the-server"},
      {"a server without entries: the guest", "elsewhere", "private", "(guest)"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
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
  EXPECT_EQ(Password(store.Find("10.1.2.3", "private")), "typed-by-the-user");
  EXPECT_EQ(Password(store.Find("files", "public")), "for-the-server");
  store.Supply("files", "private", nullptr);
  EXPECT_EQ(Password(store.Find("files", "private")), "for-private");
  EXPECT_TRUE(store.TakeNotices().empty());
}

// Of several entries for the whole server, the first that the keyring lists opens the shares
// that have none of their own, whichever order they were saved in.
TEST_F(CredentialStoreTest, TheFirstEntryForTheWholeServerIsTheOneUsed) {
  Store({{"server", "files"}, {"user", "bob"}}, "saved-first");
  Store({{"server", "files"}, {"user", "carol"}}, "saved-second");
  Store({{"server", "files"}, {"user", "dave"}}, "saved-third");
  const platform::KeyringAnswer listed = keyring.Find("files");
  ASSERT_EQ(listed.entries.size(), 3u);
  EXPECT_EQ(Password(store.Find("files", "public")), listed.entries[0].credentials.password.View());
  EXPECT_EQ(store.Find("files", "public")->user, listed.entries[0].credentials.user);
}

TEST_F(CredentialStoreTest, AsksTheKeyringOncePerServerUntilTheNextSearch) {
  EXPECT_EQ(Password(store.Find("files", "private")), "(guest)");
  Store({{"server", "files"}, {"user", "alice"}}, "saved-meanwhile");
  EXPECT_EQ(Password(store.Find("files", "private")), "(guest)");
  store.BeginSearch();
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
  EXPECT_EQ(Password(nextRun.Find("files", "private")), "remembered-secret");
}

// Calls made side by side (the search fetching ahead of its walk) each hand their lines to the
// thread that made them: a line never goes with another call that ended first. Every refused call
// says so; ERROR.log says each line once.
TEST_F(CredentialStoreTest, GivesEachRefusalToTheThreadWhoseCallMetIt) {
  store.Refused("files");
  store.Refused("FILES");
  std::vector<std::string> elsewhere;
  std::thread([&] {
    store.Refused("other");
    elsewhere = store.TakeNotices();
  }).join();
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0].rfind("\\\\other refused the guest", 0), 0u) << elsewhere[0];
  const std::vector<std::string> notices = store.TakeNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].rfind("\\\\files refused the guest", 0), 0u) << notices[0];
  EXPECT_EQ(notices[1].rfind("\\\\FILES refused the guest", 0), 0u) << notices[1];
  EXPECT_TRUE(store.TakeNotices().empty());
}

TEST(KeyringWithoutService, IsNoEntryAndEachCallSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: GLib keeps the first session bus it connected to for the whole process.
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tollvane-test-bus", 1);
        platform::Keyring keyring;
        platform::CredentialStore store(keyring);
        const bool guest = !store.Find("files", "private") && !store.Find("other", "share");
        const std::vector<std::string> notices = store.TakeNotices();
        std::fprintf(stderr, "guest=%d notices=%zu\n", guest ? 1 : 0, notices.size());
        std::_Exit(guest && notices.size() == 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "guest=1 notices=2");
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
