// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <iostream>
#include <string>
#include <vector>

#include "harness/DiscoveryLab.h"
#include "network/discovery/Discovery.h"
#include "smb/DiscoveryChild.h"

// How long discovery listens, against peers in namespaces: it stops once every answer its
// protocols allow is in, and a peer that answers late but within those bounds is still found.
namespace {

using namespace discoverytest;
using platform::ListeningEnd;
using platform::discovery::DiscoveryOptions;

Found Discover(const DiscoveryLab& lab, DiscoveryResult (*discover)(const DiscoveryOptions&),
               const DiscoveryOptions& options) {
  std::string output;
  const bool ran = lab.RunInClient(
      [&] {
        const auto start = std::chrono::steady_clock::now();
        const DiscoveryResult result = discover(options);
        return Serialise(result, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - start)
                                                      .count()));
      },
      30000, output);
  EXPECT_TRUE(ran) << "the discovery child failed or ran past its bound";
  return Parse(output);
}

// PROMPT answers every Probe copy at once (wsdd). LATE hears only the last of the three copies
// (a lossy link) and answers it 450 ms later, inside APP_MAX_DELAY: a window that closed when
// the answers stopped coming, or soon after the last copy, would miss it. SLOW answers 1.7 s
// after the first copy, later than WS-Discovery allows and past the default bound: found only
// when the window is set for a slow link.
TEST(DiscoveryWindowNamespaceTest, ClosesWhenEveryAnswerIsDueAndStillHearsTheLateOnes) {
  std::string reason;
  if (!DiscoveryLab::Available(reason, false)) GTEST_SKIP() << reason;
  LabHost prompt{"PROMPT", "LABGROUP", false, true, true, false, false, WsdImplementation::Wsdd};
  LabHost late{"LATE", "LABGROUP", false, true, true, false, false, WsdImplementation::Late};
  late.lostProbeCopies = 2;
  late.answerDelayMilliseconds = 450;
  LabHost slow{"SLOW", "LABGROUP", false, true, true, false, false, WsdImplementation::Late};
  slow.answerDelayMilliseconds = 1700;
  DiscoveryLab lab({prompt, late, slow}, false);
  std::string error;
  ASSERT_TRUE(lab.Start(error)) << error;

  struct Case {
    const char* name;
    int window;
    bool closeWhenSettled;
    std::vector<std::string> found;
    ListeningEnd listening;
  };
  const Case cases[] = {
      {"the protocols' bound", 1500, true, {"LATE", "PROMPT"}, ListeningEnd::Settled},
      {"a window set for a slow link", 2500, false, {"LATE", "PROMPT", "SLOW"}, ListeningEnd::Bound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscoveryOptions options;
    options.windowMilliseconds = c.window;
    options.closeWhenSettled = c.closeWhenSettled;
    const Found found = Discover(lab, platform::discovery::DiscoverWithWsDiscovery, options);
    EXPECT_EQ(Names(found), c.found) << Summary(found, "WS-Discovery");
    ASSERT_EQ(found.reports.count("WS-Discovery"), 1u);
    EXPECT_EQ(found.reports.at("WS-Discovery").listening, c.listening) << Summary(found, "WS-Discovery");
    for (const std::string& name : c.found)
      if (const DiscoveredServer* server = Named(found, name)) {
        EXPECT_EQ(server->address, lab.AddressOf(name));
        EXPECT_EQ(server->workgroup, "LABGROUP");
      }
  }
}

// Every kind of peer Debian ships on one link, asked again and again: every host that serves
// SMB must be found in every run. TOLLVANE_DISCOVERY_RUNS sets the number of runs (3 unless
// given; the count of 100 in docs/discovery.md was taken with it).
TEST(DiscoveryWindowNamespaceTest, AMixedLabIsFoundCompletelyInEveryRun) {
  std::string reason;
  if (!DiscoveryLab::Available(reason, true, true)) GTEST_SKIP() << reason;
  const LabHost hosts[] = {
      {"WSDD1", "LABGROUP", false, true, true, false, false, WsdImplementation::Wsdd},
      {"WSDD2", "LABGROUP", false, true, true, true, false, WsdImplementation::Wsdd},
      {"TWO1", "LABGROUP", false, true, true, false, false, WsdImplementation::Wsdd2},
      {"TWO2", "LABGROUP", false, true, true, true, false, WsdImplementation::Wsdd2},
      {"MDNS1", "LABGROUP", false, true, false, true, false, WsdImplementation::Wsdd},
      {"MDNS2", "LABGROUP", false, true, false, true, false, WsdImplementation::Wsdd},
      {"NOSMB", "LABGROUP", false, false, true, true, false, WsdImplementation::Wsdd2},
  };
  DiscoveryLab lab(std::vector<LabHost>(std::begin(hosts), std::end(hosts)), true);
  std::string error;
  ASSERT_TRUE(lab.Start(error)) << error;
  const char* setting = std::getenv("TOLLVANE_DISCOVERY_RUNS");
  const int runs = setting != nullptr ? std::max(1, std::min(1000, std::atoi(setting))) : 3;
  // DNS-SD names a host after its host name's first label, which avahi-daemon lower-cases.
  const std::vector<std::string> expected{"TWO1", "TWO2", "WSDD1", "WSDD2", "mdns1", "mdns2"};
  int complete = 0;
  int settled = 0;
  std::vector<int> elapsed;
  std::map<std::string, std::vector<int>> sourceElapsed;
  for (int run = 0; run < runs; ++run) {
    DiscoveryOptions options;
    options.defaultWorkgroup = "LABGROUP";
    const Found found = Discover(lab, platform::discovery::DiscoverServers, options);
    const bool all = Names(found) == expected;
    elapsed.push_back(found.elapsedMilliseconds);
    for (const auto& [source, report] : found.reports) sourceElapsed[source].push_back(report.elapsedMilliseconds);
    complete += all ? 1 : 0;
    bool bothSettled = true;
    for (const char* source : {"WS-Discovery", "DNS-SD"})
      bothSettled = bothSettled && found.reports.count(source) == 1 &&
                    found.reports.at(source).listening == ListeningEnd::Settled;
    settled += bothSettled ? 1 : 0;
    EXPECT_TRUE(all) << "run " << run << ": " << Summary(found, "WS-Discovery") << "\n"
                     << Summary(found, "DNS-SD");
  }
  std::cout << "mixed lab: every host found in " << complete << " of " << runs << " runs; both windows closed "
            << "when settled in " << settled << "; discovery took " << *std::min_element(elapsed.begin(), elapsed.end())
            << " to " << *std::max_element(elapsed.begin(), elapsed.end()) << " ms\n";
  for (auto& [source, times] : sourceElapsed) {
    std::sort(times.begin(), times.end());
    std::cout << "  " << source << ": " << times.front() << " / " << times[times.size() / 2] << " / " << times.back()
              << " ms (least / median / most)\n";
  }
  EXPECT_EQ(complete, runs);
}

}  // namespace
