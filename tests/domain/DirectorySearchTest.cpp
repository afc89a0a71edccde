// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "app/LocatorApp.h"
#include "app/UserProof.h"
#include "domain/ClientProof.h"
#include "domain/SharedDomainLab.h"
#include "system/System.h"
#include "network/discovery/DirectorySource.h"
#include "network/remote/RemoteBackend.h"
#include "search/NetSearchJob.h"
#include "support/TempDir.h"

// The search on a desktop of the domain, as `tollvane -s -ls` runs it: NetBIOS is off, and the
// servers are found through the directory with the user's ticket (and, where the servers run
// wsdd, through WS-Discovery too). The lab's shares take Kerberos only, so a share called by
// address can never be proven.
namespace {

using namespace std::chrono_literals;
using domaintest::Unc;
using smbtest::DomainLab;

struct SearchOutcome {
  bool ran = false;
  std::vector<std::string> finds;
  std::string typed;  // the typed proof's result, when one was asked
  std::string serversLog;
  std::string errorLog;
  std::string output;
};

// A search through the real helpers in the client, then, when typed is given, that location
// proven as the dialog's OK proves it, in the same run.
SearchOutcome SearchInClient(const DomainLab& lab, const std::string& cache, const std::string& typed = {}) {
  TempDir directory;
  const auto body = [&]() -> std::string {
    CurrentDirectoryScope inDirectory(directory.Path());
    platform::remote::RemoteOptions options;
    options.network.connectTimeoutMilliseconds = 2000;
    options.helperProgram = TOLLVANE_NETWORK_HELPER;
    options.searchHelpers = 2;
    auto backend = std::make_unique<platform::remote::RemoteBackend>(options);
    if (!backend->InitializationError().empty()) return "helper: " + backend->InitializationError();
    platform::System system(std::move(backend));
    CLocatorApp app(system);
    app.m_strHomeDir = domaintest::kHome;
    app.m_strMarker = kDefaultMarker;
    app.m_bLogging = 1;
    CNetSearchJob job;
    job.m_bLogServers = 1;
    job.m_nPlatformId = 2;
    std::thread([&] { job.Run(); }).join();
    std::string text;
    for (int index = 0; index < job.m_nCount; ++index) text += "find\t" + job.m_strResults[static_cast<size_t>(index)] + "\n";
    if (!typed.empty()) {
      UserProof proof(app);
      text += "typed\t" + std::to_string(proof.Validate(typed)) + "\n";
    }
    return text;
  };
  SearchOutcome outcome;
  // No avahi-daemon of the machine's: DNS-SD finds nothing, and says so.
  outcome.ran = lab.RunInClient(body, 120s, outcome.output,
                                {"KRB5CCNAME=" + cache, "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/tollvane-bus"});
  std::istringstream lines(outcome.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("find\t", 0) == 0) outcome.finds.push_back(line.substr(5));
    if (line.rfind("typed\t", 0) == 0) outcome.typed = line.substr(6);
  }
  std::sort(outcome.finds.begin(), outcome.finds.end());
  outcome.serversLog = directory.Read("servers.txt");
  outcome.errorLog = directory.Read("ERROR.log");
  if (std::getenv("TOLLVANE_SHOW_LOGS")) std::printf("%s\n--\n%s\n", outcome.serversLog.c_str(), outcome.errorLog.c_str());
  return outcome;
}

class DirectorySearchTest : public testing::Test {
 protected:
  void SetUp() override {
    TOLLVANE_REQUIRE_DOMAIN_LAB(lab_);
    std::string error;
    cache_ = "FILE:" + caches_ / "alice.cc";
    ASSERT_TRUE(lab_->Kinit(cache_, error)) << error;
    // Published once per lab: the directory refuses a second object of the same name.
    static bool published = false;
    if (!published) {
      ASSERT_TRUE(lab_->PublishVolume("FilesFolder", Unc(DomainLab::kMemberName, "Files"), error)) << error;
      published = true;
    }
  }

  // Every share of the lab that holds the marker, by the servers' DNS names.
  static std::vector<std::string> MarkedShares() {
    std::vector<std::string> shares = {Unc(DomainLab::kDcName, "Kerb"), Unc(DomainLab::kDcName, "Secure"),
                                       Unc(DomainLab::kMemberName, "Files")};
    std::sort(shares.begin(), shares.end());
    return shares;
  }

  DomainLab* lab_ = nullptr;
  TempDir caches_;
  std::string cache_;
};

TEST_F(DirectorySearchTest, WithoutNetbiosOrWsDiscoveryTheDirectoryFindsEveryKerberosShare) {
  const SearchOutcome outcome = SearchInClient(*lab_, cache_);
  ASSERT_TRUE(outcome.ran) << outcome.output;
  EXPECT_EQ(outcome.finds, MarkedShares()) << outcome.serversLog << outcome.errorLog;
  EXPECT_NE(outcome.serversLog.find("Directory: 2 computers and 1 published shared folder in AD.EXAMPLE "
                                    "(from dc1.ad.example)"),
            std::string::npos)
      << outcome.serversLog;
  EXPECT_NE(outcome.serversLog.find("WS-Discovery: no device answered"), std::string::npos) << outcome.serversLog;
}

// wsdd announces the servers by their NetBIOS names; they are still called by the names DNS
// knows them by, and the address wsdd answered from spoils nothing typed afterwards.
TEST_F(DirectorySearchTest, WithWsddOnTheServersTheyAreListedByNameAndATypedNameIsProven) {
  std::string error;
  const pid_t onDc = lab_->StartAnnouncer(true, error);
  ASSERT_GT(onDc, 0) << error;
  const pid_t onMember = lab_->StartAnnouncer(false, error);
  if (onMember <= 0) DomainLab::StopAnnouncer(onDc);
  ASSERT_GT(onMember, 0) << error;
  const SearchOutcome outcome = SearchInClient(*lab_, cache_, Unc(DomainLab::kDcShortName, "Kerb"));
  DomainLab::StopAnnouncer(onDc);
  DomainLab::StopAnnouncer(onMember);
  ASSERT_TRUE(outcome.ran) << outcome.output;
  EXPECT_NE(outcome.serversLog.find("WS-Discovery: 2 servers"), std::string::npos) << outcome.serversLog;
  EXPECT_EQ(outcome.finds, MarkedShares()) << outcome.serversLog << outcome.errorLog;
  EXPECT_EQ(outcome.serversLog.find("\\\\10.79."), std::string::npos) << outcome.serversLog;
  EXPECT_EQ(outcome.typed, "1") << outcome.errorLog;
}

// The source alone, as the helper asks it: with the ticket it answers within its bound; without
// one it is not asked; for a realm that DNS does not know it says so.
TEST_F(DirectorySearchTest, TheDirectoryAnswersWithinItsBoundOrSaysWhyNot) {
  struct Row {
    const char* realm;
    bool ticket;
    const char* summary;
  };
  const Row rows[] = {
      {"AD.EXAMPLE", true, "Directory: 2 computers and 1 published shared folder in AD.EXAMPLE (from dc1.ad.example)"},
      {"", true, "Directory: not asked (no Kerberos ticket)"},
      {"NOWHERE.EXAMPLE", true, "Directory: no domain controller of NOWHERE.EXAMPLE found (DNS SRV "
                                "_ldap._tcp.dc._msdcs.NOWHERE.EXAMPLE: no such name)"},
      {"AD.EXAMPLE", false, "Directory: no domain controller of AD.EXAMPLE answered (dc1.ad.example: Kerberos bind: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.realm);
    std::string output;
    const auto body = [&] {
      platform::discovery::DirectoryOptions options;
      options.realm = row.realm;
      const platform::SourceAnswer answer = platform::discovery::DirectorySource(options).Ask();
      return std::to_string(answer.report.elapsedMilliseconds) + "\t" + answer.report.summary;
    };
    ASSERT_TRUE(lab_->RunInClient(body, 30s, output,
                                  {"KRB5CCNAME=" + (row.ticket ? cache_ : "FILE:" + caches_ / "none.cc")}))
        << output;
    const size_t tab = output.find('\t');
    ASSERT_NE(tab, std::string::npos) << output;
    EXPECT_EQ(output.substr(tab + 1, std::string(row.summary).size()), row.summary);
    EXPECT_LE(std::stoi(output.substr(0, tab)), platform::discovery::DirectoryOptions{}.boundMilliseconds);
    if (std::getenv("TOLLVANE_SHOW_LOGS")) std::printf("%s\n", output.c_str());
  }
}

}  // namespace
