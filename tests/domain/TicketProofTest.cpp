// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "domain/ClientProof.h"
#include "domain/SharedDomainLab.h"
#include "support/TempDir.h"

// A desktop of the domain whose user holds a ticket: every location stored or typed by name is
// proven with it, whichever kind of cache holds it and whoever names the cache.
namespace {

using domaintest::ProveInClient;
using domaintest::Unc;
using smbtest::DomainLab;

class TicketProofTest : public testing::Test {
 protected:
  void SetUp() override { TOLLVANE_REQUIRE_DOMAIN_LAB(lab_); }

  DomainLab* lab_ = nullptr;
  TempDir caches_;
};

TEST_F(TicketProofTest, AFileCacheNamedByTheEnvironmentProvesEveryServerAndShare) {
  const std::string cache = "FILE:" + caches_ / "alice.cc";
  std::string error;
  ASSERT_TRUE(lab_->Kinit(cache, error)) << error;
  const std::vector<std::string> locations = {
      Unc(DomainLab::kDcName, "Kerb"), Unc(DomainLab::kDcName, "Secure"), Unc(DomainLab::kMemberName, "Files"),
      Unc(DomainLab::kMemberShortName, "Files"), Unc(DomainLab::kDcName, "dfs\\todc"),
      Unc(DomainLab::kDcName, "dfs\\tofs")};
  const domaintest::ClientOutcome outcome = ProveInClient(*lab_, locations, {"KRB5CCNAME=" + cache});
  ASSERT_TRUE(outcome.ran) << outcome.output;
  EXPECT_EQ(outcome.proofs, std::vector<int>(locations.size(), 1)) << outcome.errorLog;
}

}  // namespace
