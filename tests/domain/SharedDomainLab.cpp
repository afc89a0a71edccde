// SPDX-License-Identifier: GPL-3.0-or-later
#include "domain/SharedDomainLab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace smbtest {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<DomainLab>& Lab() {
  static std::unique_ptr<DomainLab> lab;
  return lab;
}

class LabEnvironment : public testing::Environment {
 public:
  void TearDown() override { Lab().reset(); }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new LabEnvironment);

}  // namespace

DomainLab* SharedDomainLab(std::string& error, bool& skip) {
  static std::string startError;
  static bool startSkip = false;
  static bool attempted = false;
  if (!attempted) {
    attempted = true;
    // The caller's own ticket cache is not the lab's: every test names the cache it means.
    ::unsetenv("KRB5CCNAME");
    if (!DomainLab::Available(startError)) {
      startSkip = true;
    } else if (LockDomainLab(600s, startError)) {
      auto lab = std::make_unique<DomainLab>();
      if (lab->Start(startError)) Lab() = std::move(lab);
    }
  }
  error = startError;
  skip = startSkip;
  return Lab().get();
}

}  // namespace smbtest

void DomainTest::SetUp() { TOLLVANE_REQUIRE_DOMAIN_LAB(lab_); }

void DomainTest::TearDown() {
  for (const std::string& cache : destroy_) lab_->RunInClient({"kdestroy", "-c", cache}, std::chrono::seconds(10));
}

std::string DomainTest::KeyringCache(const std::string& name) {
  const std::string cache = "KEYRING:session:tollvane-lab-" + std::to_string(::getpid()) + "-" + name;
  destroy_.push_back(cache);
  return cache;
}
