// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "network/sim/SimNetwork.h"
#include "support/SearchComparison.h"
#include "support/SearchFixture.h"

namespace {

const std::filesystem::path kExamples =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
    "networks";

// The office network with its shares where they are in the source tree, and without the build
// server's delay, which only makes the demonstration slow.
std::string OfficeNetwork() {
  std::ifstream file(kExamples / "office.net");
  std::ostringstream text;
  text << file.rdbuf();
  std::string network = text.str();
  const std::string relative = "dir=office/";
  const std::string absolute = "dir=" + (kExamples / "office").string() + "/";
  for (size_t at = network.find(relative); at != std::string::npos;
       at = network.find(relative, at + absolute.size()))
    network.replace(at, relative.size(), absolute);
  const size_t delay = network.find(" delay-ms=400");
  if (delay != std::string::npos) network.erase(delay, std::string(" delay-ms=400").size());
  return network;
}

TEST(SimNetworkExamplesTest, OfficeNetworkLoadsFromItsOwnDirectory) {
  std::string error;
  auto network = platform::sim::LoadSimNetwork((kExamples / "office.net").string(), error);
  ASSERT_NE(network, nullptr) << error;
  EXPECT_EQ(network->FindFirst("\\\\FILES\\Public\\Letters\\*"), 0u);
  EXPECT_EQ(network->FindFirst("\\\\FILES\\Quenlit$\\Suite\\Client\\WIN.version"), 0u);
}

// The table of the documentation: which home directory makes the search find what.
TEST(SimNetworkExamplesTest, OfficeNetworkFindsWhatItsDocumentationPromises) {
  struct Case {
    const char* homeDir;
    const char* subDir;
    std::vector<std::string> finds;
  };
  const Case cases[] = {
      {"/any/path/Suite/Client", "",
       {"\\\\FILES\\Quenlit$", "\\\\FILES\\Public\\Quenlith", "\\\\BUILD\\Quenlith",
        "\\\\BUILD\\QUENLITH", "\\\\TESTBOX\\Quenlith", "\\\\TESTBOX\\QUENLITH"}},
      {"/any/path/Suite/Client", "Data", {"\\\\BUILD\\Nightly"}},
      {"/any/path/Tools/Desk", "", {"\\\\PRINT\\Drivers"}},
  };
  const std::string office = OfficeNetwork();
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.homeDir) + " -d " + row.subDir);
    SearchSettings settings;
    settings.homeDir = row.homeDir;
    settings.subDir = row.subDir;
    SearchFixture fixture(settings);
    std::string error;
    ASSERT_TRUE(fixture.LoadNetwork(office, &error)) << error;
    TestSearchJob job;
    fixture.Prepare(job);
    fixture.RunHere(job);
    EXPECT_EQ(SearchFixture::Finds(job), row.finds);
    // Every kind of trouble the documentation lists shows in the log of the walk.
    const std::string log = fixture.ServersLog();
    for (const char* line : {"WNOE(): rc = 53, gle = 53", "Error 5 -- access denied",
                             "WNOE(): rc = 1208, gle = 1208",
                             "Error 1231 (\"The network location cannot be reached.\") reported by "
                             "\"Simulated Network\"."})
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// The office network under the home directories of its documentation, one call at a time and
// many at once.
TEST(SearchJobAtConcurrency, OfficeNetwork) {
  for (const char* homeDir : {"/any/path/Suite/Client", "/any/path/Tools/Desk"}) {
    for (const char* subDir : {"", "Data"}) {
      SCOPED_TRACE(std::string(homeDir) + " -d " + subDir);
      SearchSetup setup;
      setup.network = OfficeNetwork();
      setup.settings.homeDir = homeDir;
      setup.settings.subDir = subDir;
      ExpectSameAtEveryConcurrency(setup);
    }
  }
}

}  // namespace
