// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/gate/HostGate.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "support/TempDir.h"

// What discovery teaches the gate against what the user's own name resolution says. Names
// resolve through an lmhosts file of the test's own; addresses that discovery "learned" come from
// the documentation ranges, so nothing is ever sent to them (a learned name passes unprobed while
// the learning is fresh).
namespace {

using platform::gate::HostGate;
using platform::gate::HostGateOptions;
using platform::gate::SambaClientSettings;

class HostGateTest : public ::testing::Test {
 protected:
  HostGateTest() {
    directory_.Write("lmhosts", "127.0.0.1 FILES1\n");
    SambaClientSettings settings;
    settings.nameResolveOrder = {"lmhosts"};
    settings.netbiosDisabled = true;
    settings.lmhostsFile = directory_ / "lmhosts";
    HostGateOptions options;
    options.connectBound = std::chrono::milliseconds(500);
    gate_ = std::make_unique<HostGate>(options, settings);
  }

  std::string AddressFor(const std::string& host, uint32_t* verdict = nullptr) {
    std::string address;
    const uint32_t error = gate_->Check(host, &address);
    if (verdict) *verdict = error;
    return address;
  }

  TempDir directory_;
  std::unique_ptr<HostGate> gate_;
};

// A host that announces a known server's name must not take it over: the name goes where the
// user's resolution sends it, before and after the claim, in any case of the name.
TEST_F(HostGateTest, AClaimedNameStaysWhereTheResolverPutsIt) {
  gate_->Learn("files1", "192.0.2.66");
  EXPECT_EQ(AddressFor("FILES1"), "127.0.0.1");
  gate_->Learn("FILES1", "192.0.2.67");
  EXPECT_EQ(AddressFor("Files1"), "127.0.0.1");
}

// A name that only discovery knows is reached at the address it was heard from, and follows a
// later discovery; one that was looked for in vain before discovery met it is found afterwards.
TEST_F(HostGateTest, ANameOnlyDiscoveryKnowsUsesTheLearnedAddress) {
  uint32_t verdict = 0;
  EXPECT_EQ(AddressFor("BRAVO", &verdict), "");
  EXPECT_EQ(verdict, platform::ERROR_BAD_NETPATH);
  EXPECT_NE(gate_->NotFoundReport("BRAVO").find("lmhosts"), std::string::npos);

  gate_->Learn("bravo", "192.0.2.7");
  EXPECT_EQ(AddressFor("BRAVO", &verdict), "192.0.2.7");
  EXPECT_EQ(verdict, platform::ERROR_SUCCESS);
  gate_->Learn("BRAVO", "192.0.2.8");
  EXPECT_EQ(AddressFor("bravo"), "192.0.2.8");
}

TEST_F(HostGateTest, OnlyIpv4AddressesAreLearned) {
  gate_->Learn("CHARLIE", "fe80::1%eth0");
  gate_->Learn("DELTA", "not-an-address");
  uint32_t verdict = 0;
  AddressFor("CHARLIE", &verdict);
  EXPECT_EQ(verdict, platform::ERROR_BAD_NETPATH);
  AddressFor("DELTA", &verdict);
  EXPECT_EQ(verdict, platform::ERROR_BAD_NETPATH);
}

}  // namespace
