// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>

#include "domain/SharedDomainLab.h"

// The lab itself, as the tools of the domain see it: what the other tests of this program take
// for granted.
namespace {

using namespace std::chrono_literals;
using smbtest::DomainLab;

TEST(DomainLab, KerberosOnlyServersServeTheirSharesByNameAndRefuseAnAddress) {
  DomainLab* lab = nullptr;
  TOLLVANE_REQUIRE_DOMAIN_LAB(lab);
  TempDir caches;
  const std::string cache = "FILE:" + caches / "alice.cc";
  std::string error;
  ASSERT_TRUE(lab->Kinit(cache, error)) << error;
  struct Case {
    std::string share;
    bool listed;
  };
  const Case cases[] = {
      {std::string("//") + DomainLab::kDcName + "/Kerb", true},
      {std::string("//") + DomainLab::kDcName + "/Secure", true},
      {std::string("//") + DomainLab::kMemberName + "/Files", true},
      {std::string("//") + DomainLab::kMemberShortName + "/Files", true},
      {std::string("//") + DomainLab::kMemberAddress + "/Files", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.share);
    const smbtest::CommandResult listing = lab->RunInClient(
        {"smbclient", "--use-kerberos=required", row.share, "-c", "ls Suite\\Client\\*"}, 30s,
        {"KRB5CCNAME=" + cache});
    EXPECT_EQ(listing.exitCode == 0 && listing.output.find("WIN.version") != std::string::npos, row.listed)
        << listing.output;
  }
  // Without a ticket, and without NTLM, the guest and the password alike are refused.
  const smbtest::CommandResult noTicket = lab->RunInClient(
      {"smbclient", std::string("//") + DomainLab::kDcName + "/Kerb", "-U",
       std::string(DomainLab::kNetbiosDomain) + "\\" + DomainLab::kUser + "%" + DomainLab::kPassword,
       "--use-kerberos=disabled", "-c", "ls"},
      30s, {"KRB5CCNAME=FILE:" + caches / "none.cc"});
  EXPECT_NE(noTicket.exitCode, 0) << noTicket.output;

  // The directory answers a GSSAPI bind (which canonicalises the DC's name through its PTR
  // record) with both computers.
  const smbtest::CommandResult computers = lab->RunInClient(
      {"ldapsearch", "-Q", "-Y", "GSSAPI", "-H", std::string("ldap://") + DomainLab::kDcName, "-b", "DC=ad,DC=example",
       "(objectCategory=computer)", "dNSHostName"},
      30s, {"KRB5CCNAME=" + cache});
  EXPECT_EQ(computers.exitCode, 0) << computers.output;
  EXPECT_NE(computers.output.find(std::string("dNSHostName: ") + DomainLab::kDcName), std::string::npos) << computers.output;
  EXPECT_NE(computers.output.find(std::string("dNSHostName: ") + DomainLab::kMemberName), std::string::npos)
      << computers.output;
}

}  // namespace
