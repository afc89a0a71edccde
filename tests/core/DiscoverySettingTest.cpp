// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "network/gate/DiscoverySetting.h"

// The environment's say over discovery: what it turns on and off, and that a value it does not
// understand stops the program instead of leaving discovery on.
namespace {

using platform::gate::ReadDiscoverySetting;
using platform::gate::ServerDiscovery;
using platform::gate::SmbOptions;

TEST(DiscoverySetting, ReadsTheVariablesAndRefusesWhatItDoesNotKnow) {
  struct Case {
    const char* discovery;
    const char* window;
    bool accepted;
    ServerDiscovery expected;
    int windowMilliseconds;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, ServerDiscovery::LocalLink, 0},
      {"", "", true, ServerDiscovery::LocalLink, 0},
      {"off", nullptr, true, ServerDiscovery::Off, 0},
      {"on", "2500", true, ServerDiscovery::LocalLink, 2500},
      {nullptr, "100", true, ServerDiscovery::LocalLink, 100},
      {nullptr, "60000", true, ServerDiscovery::LocalLink, 60000},
      {"Off", nullptr, false, ServerDiscovery::LocalLink, 0},
      {"0", nullptr, false, ServerDiscovery::LocalLink, 0},
      {"no", nullptr, false, ServerDiscovery::LocalLink, 0},
      {"off", "99", false, ServerDiscovery::LocalLink, 0},
      {nullptr, "60001", false, ServerDiscovery::LocalLink, 0},
      {nullptr, "1500ms", false, ServerDiscovery::LocalLink, 0},
      {nullptr, "-1500", false, ServerDiscovery::LocalLink, 0},
      {nullptr, "99999999999999", false, ServerDiscovery::LocalLink, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.discovery ? c.discovery : "(unset)") + " / " + (c.window ? c.window : "(unset)"));
    SmbOptions options;
    std::string error;
    EXPECT_EQ(ReadDiscoverySetting(c.discovery, c.window, options, error), c.accepted);
    // A refused setting leaves the options as they were, and says which variable it was.
    EXPECT_EQ(options.discovery, c.expected);
    EXPECT_EQ(options.discoveryWindowMilliseconds, c.windowMilliseconds);
    EXPECT_EQ(error.empty(), c.accepted) << error;
    if (!c.accepted) {
      EXPECT_NE(error.find("TOLLVANE_DISCOVERY"), std::string::npos) << error;
    }
  }
}

}  // namespace
