// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "harness/SmbServer.h"

// libsmbclient reads its configuration once, when the process makes its first context: the
// program's HOME must point at the test's own configuration before any test runs. A child that
// runs inside the namespace network brings its own HOME and keeps it.
namespace {

class SmbClientEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("TOLLVANE_NETLAB_CLIENT") == nullptr)
      home_ = std::make_unique<smbtest::SmbClientHome>();
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<smbtest::SmbClientHome> home_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new SmbClientEnvironment);

}  // namespace
