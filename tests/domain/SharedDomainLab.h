// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "harness/DomainLab.h"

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
