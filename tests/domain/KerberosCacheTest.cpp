// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "domain/SharedDomainLab.h"
#include "network/kerberos/Kerberos.h"
#include "support/TempDir.h"

// The Kerberos layer against the lab's real KDC: the user's cache found as every Kerberos
// program of the desktop finds it, the realm a typed domain names, and a typed password turned
// into a ticket that no other process can read.
namespace {

using namespace std::chrono_literals;
using platform::kerberos::CacheReport;
using platform::kerberos::TicketState;
using smbtest::DomainLab;

std::string StateName(TicketState state) {
  switch (state) {
    case TicketState::None: return "none";
    case TicketState::Expired: return "expired";
    case TicketState::Valid: return "valid";
  }
  return "?";
}

// What the default cache looks like inside the client with the given environment.
std::string DefaultCacheIn(const DomainLab& lab, const std::vector<std::string>& environment) {
  std::string output;
  const bool ran = lab.RunInClient(
      [] {
        const CacheReport report = platform::kerberos::InspectDefaultCache();
        return report.type + " " + StateName(report.state) + " " + report.principal + " " + report.realm + " " +
               report.name;
      },
      30s, output, environment);
  return ran ? output : "did not run: " + output;
}

class KerberosCacheTest : public DomainTest {
 protected:
};

TEST_F(KerberosCacheTest, EveryKindOfCacheIsFoundWhetherTheEnvironmentOrKrb5ConfNamesIt) {
  caches_.MakeDirectory("dir");
  struct Case {
    std::string cache;
    std::string type;
  };
  const Case cases[] = {
      {"FILE:" + caches_ / "alice.cc", "FILE"},
      {KeyringCache("one"), "KEYRING"},
      {"DIR:" + caches_ / "dir", "DIR"},
  };
  const std::string principal = std::string(DomainLab::kUser) + "@" + DomainLab::kRealm;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.cache);
    std::string error;
    ASSERT_TRUE(lab_->Kinit(row.cache, error)) << error;
    const std::string expected = row.type + " valid " + principal + " " + DomainLab::kRealm + " ";
    const std::string byEnvironment = DefaultCacheIn(*lab_, {"KRB5CCNAME=" + row.cache});
    EXPECT_EQ(byEnvironment.substr(0, expected.size()), expected) << byEnvironment;
    // With no KRB5CCNAME, the cache that krb5.conf's default_ccache_name names.
    const std::string byConfiguration = DefaultCacheIn(*lab_, {"KRB5_CONFIG=" + lab_->Krb5ConfigNaming(row.cache)});
    EXPECT_EQ(byConfiguration, byEnvironment);
  }
  // A collection's full name names the cache inside it, so that another library can open it.
  const std::string dir = DefaultCacheIn(*lab_, {"KRB5CCNAME=DIR:" + caches_ / "dir"});
  EXPECT_NE(dir.find(" DIR::" + caches_ / "dir/tkt"), std::string::npos) << dir;
}

TEST_F(KerberosCacheTest, NoCacheAndAnExpiredTicketAreToldApart) {
  const std::string missing = DefaultCacheIn(*lab_, {"KRB5CCNAME=FILE:" + caches_ / "missing.cc"});
  EXPECT_EQ(missing.substr(0, 10), "FILE none ") << missing;
  const std::string cache = "FILE:" + caches_ / "short.cc";
  std::string error;
  ASSERT_TRUE(lab_->Kinit(cache, error, "2s")) << error;
  EXPECT_EQ(DefaultCacheIn(*lab_, {"KRB5CCNAME=" + cache}).substr(0, 11), "FILE valid ");
  std::this_thread::sleep_for(2500ms);
  const std::string expired = DefaultCacheIn(*lab_, {"KRB5CCNAME=" + cache});
  EXPECT_EQ(expired.substr(0, 13), "FILE expired ") << expired;
}

TEST_F(KerberosCacheTest, ATypedDomainNamesItsRealm) {
  struct Case {
    const char* user;
    const char* domain;
    const char* host;
    std::string expected;
  };
  const std::string realm = DomainLab::kRealm;
  const Case cases[] = {
      {"alice", "", DomainLab::kDcName, "alice@" + realm},                 // the prompt's empty domain
      {"alice", DomainLab::kNetbiosDomain, DomainLab::kMemberName, "alice@" + realm},
      {"ADLAB\\alice", "", DomainLab::kDcName, "alice@" + realm},
      {"alice", "ad.example", DomainLab::kDcName, "alice@" + realm},       // a DNS domain
      {"ad.example\\alice", "", DomainLab::kDcName, "alice@" + realm},
      {"alice@AD.EXAMPLE", "ADLAB", DomainLab::kDcName, "alice@" + realm},  // the principal wins
      {"alice@OTHER.EXAMPLE", "", DomainLab::kDcName, "alice@OTHER.EXAMPLE"},
      {"alice", "", DomainLab::kMemberShortName, "alice@" + realm},         // a short name: the default realm
      {"alice", "ADLAB", DomainLab::kMemberAddress, "alice@"},              // an address names no realm
  };
  std::string output;
  ASSERT_TRUE(lab_->RunInClient(
      [&] {
        std::string text;
        for (const Case& row : cases)
          text += platform::kerberos::PrincipalFor(row.user, row.domain, row.host).Text() + "\n";
        return text;
      },
      30s, output));
  std::string expected;
  for (const Case& row : cases) expected += row.expected + "\n";
  EXPECT_EQ(output, expected);
}

TEST_F(KerberosCacheTest, ATypedPasswordBecomesATicketThatOnlyThisProcessHolds) {
  std::string output;
  const std::string home = lab_->ClientHome();
  ASSERT_TRUE(lab_->RunInClient(
      [&] {
        const platform::kerberos::Principal alice{DomainLab::kUser, DomainLab::kRealm};
        std::string text;
        {
          platform::kerberos::PrivateCache cache;
          using Failure = platform::kerberos::PrivateCache::Failure;
          const auto said = [](const std::string& problem, Failure failure) {
            return std::string(problem.empty() ? "accepted" : "refused") +
                   (failure == Failure::Unreachable ? " unreachable" : failure == Failure::Refused ? " by the KDC" : "") +
                   "\n";
          };
          Failure failure = Failure::None;
          std::string problem = cache.Obtain(alice, platform::SecretText("not-her-password"), &failure);
          text += "wrong " + said(problem, failure);
          problem = cache.Obtain({DomainLab::kUser, "NOWHERE.EXAMPLE"}, platform::SecretText(DomainLab::kPassword),
                                 &failure);
          text += "unknown realm " + said(problem, failure);
          problem = cache.Obtain(alice, platform::SecretText(DomainLab::kPassword), &failure);
          text += "right " + said(problem, failure);
          // This process reads it, as libsmbclient in the helper will.
          ::setenv("KRB5CCNAME", cache.Name().c_str(), 1);
          const CacheReport mine = platform::kerberos::InspectDefaultCache();
          text += "here: " + StateName(mine.state) + " " + mine.principal + "\n";
          // Another process of the same user does not, not even a child.
          const pid_t child = ::fork();
          if (child == 0) {
            const CacheReport theirs = platform::kerberos::InspectDefaultCache();
            ::_exit(theirs.state == TicketState::Valid ? 1 : 0);
          }
          int status = 0;
          ::waitpid(child, &status, 0);
          text += std::string("child: ") + (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "none" : "holds it") + "\n";
        }
        // Gone with the object.
        const CacheReport after = platform::kerberos::InspectDefaultCache();
        text += "after: " + StateName(after.state) + "\n";
        return text;
      },
      60s, output));
  EXPECT_EQ(output, "wrong refused by the KDC\nunknown realm refused unreachable\nright accepted\nhere: valid alice@AD.EXAMPLE\n"
                    "child: none\nafter: none\n");
}

}  // namespace
