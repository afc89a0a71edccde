// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/LocatorApp.h"
#include "domain/ClientProof.h"
#include "domain/SharedDomainLab.h"
#include "harness/KeyringDaemon.h"
#include "support/RecordingDesktop.h"
#include "support/TempDir.h"

// Proofs on a desktop of the hardened domain, through the real network helper: with the user's
// ticket in every kind of cache, named by KRB5CCNAME or by krb5.conf alone; with a password
// typed into the prompt and no ticket; with a keyring entry beside a ticket; and the line that a
// failure leaves in ERROR.log.
namespace {

using namespace std::chrono_literals;
using domaintest::ClientOutcome;
using domaintest::ProveInClient;
using domaintest::Unc;
using smbtest::DomainLab;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string FilesBelow(const std::string& directory) {
  std::string text;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

class KerberosProofTest : public DomainTest {
 protected:
  // No cache at all: KRB5CCNAME names a file that does not exist.
  std::vector<std::string> NoTicket() const { return {"KRB5CCNAME=FILE:" + caches_ / "none.cc"}; }
};

const std::vector<std::string>& ByName() {
  static const std::vector<std::string> locations = {
      Unc(DomainLab::kDcName, "Kerb"), Unc(DomainLab::kDcName, "Secure"), Unc(DomainLab::kMemberName, "Files"),
      Unc(DomainLab::kMemberShortName, "Files"), Unc(DomainLab::kDcName, "dfs\\todc"),
      Unc(DomainLab::kDcName, "dfs\\tofs")};
  return locations;
}

TEST_F(KerberosProofTest, ATicketInAnyCacheProvesTheLocationsByNameWhoeverNamesTheCache) {
  caches_.MakeDirectory("dir");
  struct Case {
    std::string cache;      // where kinit puts the ticket
    bool byConfiguration;   // krb5.conf's default_ccache_name alone, no KRB5CCNAME
    std::string configured;  // what krb5.conf names, when not the cache itself
  };
  const std::string file = "FILE:" + caches_ / "alice.cc";
  const std::string keyring = KeyringCache("proof");
  const std::string dir = "DIR:" + caches_ / "dir";
  // The user's persistent keyring, the default of several distributions; a collection whose
  // primary cache kinit fills.
  const std::string persistent = "KEYRING:persistent:" + std::to_string(::getuid());
  DestroyAfterwards(persistent);
  const Case cases[] = {{file, false, {}},       {keyring, false, {}}, {dir, false, {}}, {persistent, false, {}},
                        {file, true, {}},        {keyring, true, {}},  {dir, true, {}},
                        {persistent, true, "KEYRING:persistent:%{uid}"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.cache + (row.byConfiguration ? " named by krb5.conf" : " named by KRB5CCNAME"));
    std::string error;
    ASSERT_TRUE(lab_->Kinit(row.cache, error)) << error;
    const std::string configured = row.configured.empty() ? row.cache : row.configured;
    const std::vector<std::string> environment = {
        row.byConfiguration ? "KRB5_CONFIG=" + lab_->Krb5ConfigNaming(configured) : "KRB5CCNAME=" + row.cache};
    const ClientOutcome outcome = ProveInClient(*lab_, ByName(), environment);
    ASSERT_TRUE(outcome.ran) << outcome.output;
    EXPECT_EQ(outcome.proofs, std::vector<int>(ByName().size(), 1)) << outcome.errorLog;
  }
}

// What the prompt hands the proof: the user name and domain as typed, the password.
RecordingDesktop::PromptAnswerer Answering(std::string user, std::string domain, std::string password, int* asked) {
  return [=](const platform::PasswordRequest&) {
    ++*asked;
    platform::PasswordAnswer answer;
    answer.credentials = {user, domain, platform::SecretText(password)};
    return std::optional(std::move(answer));
  };
}

TEST_F(KerberosProofTest, APasswordTypedWithAnyFormOfTheDomainBecomesATicketAndProvesTheShare) {
  struct Case {
    const char* name;
    std::string user;
    std::string domain;
  };
  const Case cases[] = {
      {"the domain as the prompt fills it (empty)", DomainLab::kUser, ""},
      {"the NetBIOS domain", DomainLab::kUser, DomainLab::kNetbiosDomain},
      {"the realm", DomainLab::kUser, DomainLab::kRealm},
      {"NETBIOS\\user", std::string(DomainLab::kNetbiosDomain) + "\\" + DomainLab::kUser, ""},
      {"user@REALM", std::string(DomainLab::kUser) + "@" + DomainLab::kRealm, DomainLab::kNetbiosDomain},
  };
  const std::vector<std::string> locations = {Unc(DomainLab::kMemberName, "Files"), Unc(DomainLab::kDcName, "Kerb")};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    int asked = 0;
    std::string helperState;
    const ClientOutcome outcome = ProveInClient(
        *lab_, locations, NoTicket(), [&](RecordingDesktop& desktop) {
          desktop.AnswerPrompts(Answering(row.user, row.domain, DomainLab::kPassword, &asked));
        });
    ASSERT_TRUE(outcome.ran) << outcome.output;
    EXPECT_EQ(outcome.proofs, std::vector<int>(locations.size(), 1)) << outcome.errorLog;
    // Nothing the run left on disk holds the password: no ticket cache, no log.
    EXPECT_EQ(FilesBelow(lab_->ClientHome()).find(DomainLab::kPassword), std::string::npos);
    EXPECT_EQ(FilesBelow(caches_.Path()).find(DomainLab::kPassword), std::string::npos);
    EXPECT_EQ(outcome.errorLog.find(DomainLab::kPassword), std::string::npos);
  }
}

TEST_F(KerberosProofTest, AKeyringPasswordWithTheNetbiosDomainDoesNotReplaceAValidTicket) {
  std::string error;
  smbtest::KeyringDaemon* keyring = smbtest::SharedKeyring(error);
  ASSERT_NE(keyring, nullptr) << error;
  keyring->ClearSmbEntries();
  // As a file manager saves it for a server of the domain: the NetBIOS domain, not the realm.
  for (const char* server : {DomainLab::kDcName, DomainLab::kMemberName})
    ASSERT_TRUE(keyring->StoreNetworkPassword({{"user", DomainLab::kUser}, {"server", server}, {"protocol", "smb"},
                                               {"domain", DomainLab::kNetbiosDomain}},
                                              DomainLab::kPassword, error))
        << error;
  const std::string cache = "FILE:" + caches_ / "alice.cc";
  ASSERT_TRUE(lab_->Kinit(cache, error)) << error;
  const ClientOutcome outcome = ProveInClient(*lab_, ByName(), {"KRB5CCNAME=" + cache});
  keyring->ClearSmbEntries();
  ASSERT_TRUE(outcome.ran) << outcome.output;
  EXPECT_EQ(outcome.proofs, std::vector<int>(ByName().size(), 1)) << outcome.errorLog;
}

TEST_F(KerberosProofTest, AFailedProofSaysWhatKerberosLackedOncePerServer) {
  const std::string valid = "FILE:" + caches_ / "valid.cc";
  const std::string expiring = "FILE:" + caches_ / "expiring.cc";
  std::string error;
  ASSERT_TRUE(lab_->Kinit(valid, error)) << error;
  ASSERT_TRUE(lab_->Kinit(expiring, error, "2s")) << error;
  std::this_thread::sleep_for(2500ms);
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::string server;
    std::string line;
  };
  const std::string principal = std::string(DomainLab::kUser) + "@" + DomainLab::kRealm;
  const Case cases[] = {
      {"an address with a valid ticket", {"KRB5CCNAME=" + valid}, DomainLab::kMemberAddress,
       "refused the connection: it was called by its address, and Kerberos needs the server's name\n"},
      {"no ticket", NoTicket(), DomainLab::kMemberName,
       "refused the connection: there is no Kerberos ticket (FILE:" + caches_ / "none.cc" +
           " holds none; kinit gets one), and no password that it accepts\n"},
      {"an expired ticket", {"KRB5CCNAME=" + expiring}, DomainLab::kDcName,
       "refused the connection: the Kerberos ticket of " + principal + " in " + expiring +
           " has expired (kinit renews it)\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Two shares of the server: one line for it.
    const std::string share = row.server == DomainLab::kDcName ? "Kerb" : "Files";
    const ClientOutcome outcome =
        ProveInClient(*lab_, {Unc(row.server, share), Unc(row.server, share + "\\Suite")}, row.environment);
    ASSERT_TRUE(outcome.ran) << outcome.output;
    EXPECT_EQ(outcome.proofs, (std::vector<int>{0, 0})) << outcome.errorLog;
    EXPECT_EQ(Count(outcome.errorLog, "\\\\" + row.server + " " + row.line), 1u) << outcome.errorLog;
    EXPECT_EQ(Count(outcome.errorLog, "refused"), 1u) << outcome.errorLog;
  }
}

}  // namespace

namespace {

TEST_F(KerberosProofTest, APasswordTheDomainRefusesIsAskedForAgainAndTheRightOneProves) {
  std::vector<std::string> passwords = {"not-her-password", DomainLab::kPassword};
  std::string asked;
  const std::string location = Unc(DomainLab::kDcName, "Kerb");
  const ClientOutcome outcome = ProveInClient(*lab_, {location}, NoTicket(), [&](RecordingDesktop& desktop) {
    desktop.AnswerPrompts([&](const platform::PasswordRequest& request) -> std::optional<platform::PasswordAnswer> {
      const size_t question = Count(asked, "|");
      asked += request.reason + "|";
      if (question >= passwords.size()) return std::nullopt;
      platform::PasswordAnswer answer;
      answer.credentials = {DomainLab::kUser, request.domain, platform::SecretText(passwords[question])};
      return answer;
    });
  });
  ASSERT_TRUE(outcome.ran) << outcome.output;
  EXPECT_EQ(outcome.proofs, std::vector<int>{1}) << outcome.errorLog;
  // One line for the server, the first refusal's (the guest's, before the prompt).
  EXPECT_EQ(Count(outcome.errorLog, "refused the connection"), 1u) << outcome.errorLog;
}

}  // namespace

namespace {

// A KCM cache, the default of several distributions (sssd-kcm, heimdal-kcm): Heimdal's kcm
// daemon in the client's namespace. It binds its socket in /run whatever it is told, so it gets
// a directory of the test's own there, and the client's libkrb5 is pointed at the socket.
TEST_F(KerberosProofTest, AKcmCacheLeavesALineThatSaysTheSmbClientLibraryCannotUseIt) {
  if (::access("/usr/sbin/kcm", X_OK) != 0) GTEST_SKIP() << "heimdal-kcm is not installed (scripts/deps installs it)";
  caches_.MakeDirectory("kcm-run");
  const std::string socket = caches_ / "kcm-run/.heim_org.h5l.kcm-socket";
  const std::string conf = lab_->Krb5ConfigNaming("KCM:", "  kcm_socket = " + socket + "\n");
  smbtest::NamespaceMounts mounts;
  mounts.binds.emplace_back(caches_ / "kcm-run", "/run");
  const pid_t kcm = smbtest::LaunchInNamespace(lab_->ClientNamespace(), {"/usr/sbin/kcm", "--config-file=" + conf},
                                               caches_ / "kcm.log", {}, mounts);
  ASSERT_GT(kcm, 0);
  const bool listening = smbtest::WaitUntil([&] { return std::filesystem::exists(socket); }, 10s);
  std::string error;
  const bool kinit = listening && lab_->Kinit("KCM:", error, {}, {"KRB5_CONFIG=" + conf});
  ClientOutcome outcome;
  if (kinit) outcome = ProveInClient(*lab_, {Unc(DomainLab::kDcName, "Kerb")}, {"KRB5_CONFIG=" + conf});
  if (smbtest::CommandLineMentions(kcm, conf))
    smbtest::StopProcess(kcm, smbtest::ProcessRelation::ChildGroupLeader, std::chrono::seconds(5));
  ASSERT_TRUE(listening) << ReadWholeFile(caches_ / "kcm.log");
  ASSERT_TRUE(kinit) << error;
  ASSERT_TRUE(outcome.ran) << outcome.output;
  EXPECT_EQ(outcome.proofs, std::vector<int>{0}) << outcome.errorLog;
  EXPECT_EQ(Count(outcome.errorLog, "is in a KCM cache (KCM:"), 1u) << outcome.errorLog;
  EXPECT_EQ(Count(outcome.errorLog, "which the SMB client library cannot use"), 1u) << outcome.errorLog;
}

}  // namespace

namespace {

// The office's NAS, in the realm's DNS domain but not joined to it, with a local account: the
// user's ticket is tried first and refused there, then the password that the keyring or the
// prompt holds opens it over NTLM.
TEST_F(KerberosProofTest, AServerOutsideTheDomainIsOpenedWithItsPasswordAfterTheTicket) {
  std::string error;
  smbtest::KeyringDaemon* keyring = smbtest::SharedKeyring(error);
  ASSERT_NE(keyring, nullptr) << error;
  const std::string valid = "FILE:" + caches_ / "valid.cc";
  ASSERT_TRUE(lab_->Kinit(valid, error)) << error;
  const std::string location = Unc(DomainLab::kNasName, "Local");
  struct Case {
    const char* name;
    bool ticket;
    bool keyring;
    bool prompt;
    int proven;
  };
  const Case cases[] = {
      {"a ticket and the keyring's password", true, true, false, 1},
      {"a ticket and the prompt's password", true, false, true, 1},
      {"no ticket and the prompt's password", false, false, true, 1},
      {"a ticket alone", true, false, false, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    keyring->ClearSmbEntries();
    if (row.keyring) {
      ASSERT_TRUE(keyring->StoreNetworkPassword({{"user", DomainLab::kUser}, {"server", DomainLab::kNasName},
                                                 {"protocol", "smb"}, {"domain", "OFFICE"}},
                                                DomainLab::kNasPassword, error))
          << error;
    }
    const ClientOutcome outcome =
        ProveInClient(*lab_, {location}, row.ticket ? std::vector<std::string>{"KRB5CCNAME=" + valid} : NoTicket(),
                      [&](RecordingDesktop& desktop) {
                        desktop.AnswerPrompts(
                            [&](const platform::PasswordRequest& request) -> std::optional<platform::PasswordAnswer> {
                              if (!row.prompt || !request.reason.empty()) return std::nullopt;
                              platform::PasswordAnswer answer;
                              answer.credentials = {DomainLab::kUser, "", platform::SecretText(DomainLab::kNasPassword)};
                              return answer;
                            });
                      });
    ASSERT_TRUE(outcome.ran) << outcome.output;
    EXPECT_EQ(outcome.proofs, std::vector<int>{row.proven}) << outcome.errorLog;
    if (row.proven == 0) {
      EXPECT_EQ(Count(outcome.errorLog, std::string("\\\\") + DomainLab::kNasName +
                                            " refused the connection: it did not accept the Kerberos ticket of alice@" +
                                            DomainLab::kRealm + " in " + valid + "\n"),
                1u)
          << outcome.errorLog;
    }
  }
  keyring->ClearSmbEntries();
}

}  // namespace
