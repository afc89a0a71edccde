// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/DomainLab.h"
#include "support/TempDir.h"

// The domain of this test program: taken with the machine's lab lock, restored and started on
// first use, stopped when the program ends. Null, with the reason, when it cannot run (a test
// then skips when the reason is a missing privilege or package, and fails otherwise).
namespace smbtest {

DomainLab* SharedDomainLab(std::string& error, bool& skip);

}  // namespace smbtest

// In a fixture's SetUp: the lab, or a skip or failure with the reason.
#define TOLLVANE_REQUIRE_DOMAIN_LAB(lab)                       \
  do {                                                         \
    std::string labError;                                      \
    bool labSkip = false;                                      \
    (lab) = smbtest::SharedDomainLab(labError, labSkip);       \
    if ((lab) == nullptr && labSkip) GTEST_SKIP() << labError; \
    ASSERT_NE((lab), nullptr) << labError;                     \
  } while (false)

// A test of the domain: the lab, a directory for the test's credential caches, and keyring
// caches that are destroyed when the test ends (the session keyring is shared with the caller).
class DomainTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // KEYRING:session:NAME, unique to this process and test.
  std::string KeyringCache(const std::string& name);
  // A cache that kdestroy removes when the test ends.
  void DestroyAfterwards(const std::string& cache) { destroy_.push_back(cache); }

  smbtest::DomainLab* lab_ = nullptr;
  TempDir caches_;

 private:
  std::vector<std::string> destroy_;
};
