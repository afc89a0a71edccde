// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/ThreadNotices.h"
#include "network/sim/SimNetwork.h"
#include "search/SearchPrefetch.h"
#include "support/ForwardingBackend.h"
#include "support/SearchComparison.h"
#include "support/SearchFixture.h"

namespace {

using namespace std::chrono_literals;

// A workgroup of servers, each with shares of which the first proves its location.
std::string Servers(int count, int shares, const std::string& keys = "") {
  std::string text = "domain WORKGROUP\n";
  for (int server = 0; server < count; ++server) {
    const std::string name = "HOST" + std::to_string(server);
    text += "  server \\\\" + name + (keys.empty() ? "" : " " + keys) + "\n";
    for (int share = 0; share < shares; ++share)
      text += "    share \\\\" + name + "\\S" + std::to_string(share) + " dir=" + name + "-" +
              std::to_string(share) + "\n";
  }
  return text;
}

std::vector<std::string> FirstShares(int count) {
  std::vector<std::string> markers;
  for (int server = 0; server < count; ++server)
    markers.push_back("HOST" + std::to_string(server) + "-0");
  return markers;
}

TEST(SearchJobPrefetch, ServersAreSearchedSideBySideWithTheSameResult) {
  SearchSetup setup;
  setup.network = Servers(16, 3);
  setup.markers = FirstShares(16);
  const SearchOutcome single = RunWholeSearch(setup, 1, 5ms);
  const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce, 5ms);
  EXPECT_TRUE(single.onlyTheSearchThread);
  EXPECT_EQ(single.mostAtOnce, 1);
  EXPECT_FALSE(many.onlyTheSearchThread);
  EXPECT_GT(many.mostAtOnce, 1);
  EXPECT_LE(many.mostAtOnce, kManyAtOnce);
  EXPECT_EQ(many.serversLog, single.serversLog);
  EXPECT_EQ(many.errorLog, single.errorLog);
  EXPECT_EQ(many.finds, single.finds);
  EXPECT_EQ(many.messages, single.messages);
  EXPECT_EQ(many.calls, single.calls);
  EXPECT_EQ(many.finds.size(), 16u);
}

TEST(SearchJobPrefetch, BoundsOfTheWorkAheadLoseNothing) {
  // One level wider than a level is read ahead, whose probes are more calls than are taken
  // ahead at once: the walk reads and asks the rest itself.
  static_assert(5000 > SearchPrefetch::kEntriesPerLevel);
  static_assert(2 * 5000 > SearchPrefetch::kCallsAhead);
  SearchSetup setup;
  for (int share = 0; share < 5000; ++share)
    setup.network += "share \\\\WIDE\\S" + std::to_string(share) + " container=no\n";
  setup.network += "share \\\\WIDE\\LAST dir=last container=no\n";
  setup.directories = {"last/Quenlith"};
  setup.markers = {"last/Quenlith"};
  ExpectSameAtEveryConcurrency(setup);
}

TEST(SearchJobPrefetch, AServerMetTwiceIsAskedTwiceAndFoundTwice) {
  SearchSetup setup;
  setup.network =
      Servers(2, 2) + "domain OTHER\n  server \\\\HOST1\n    share \\\\HOST1\\S0 dir=HOST1-0\n";
  setup.markers = FirstShares(2);
  const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce);
  EXPECT_EQ(many.finds,
            (std::vector<std::string>{"\\\\HOST0\\S0", "\\\\HOST1\\S0", "\\\\HOST1\\S0"}));
  ExpectSameAtEveryConcurrency(setup);
}

// Stop does not shorten the walk, but nothing more is fetched ahead of it: the calls that
// follow come from the walk's thread, apart from those that were already starting.
TEST(SearchJobPrefetch, StopEndsTheWorkAheadButNotTheWalk) {
  SearchSettings settings;
  settings.concurrency = kManyAtOnce;
  SearchFixture fixture(settings);
  ASSERT_TRUE(fixture.LoadNetwork(Servers(12, 2, "delay-ms=10")));
  for (const std::string& marker : FirstShares(12)) fixture.PlaceMarker(marker);
  CNetSearchJob job;
  fixture.Prepare(job);
  ASSERT_TRUE(job.Start(fixture.Window().Handle(), platform::WM_USER));
  ASSERT_TRUE(fixture.WaitUntil(
      [&] { return fixture.ServersLog().find("\\\\HOST1 (") != std::string::npos; }, 10s));
  job.Stop();
  const size_t callsAtStop = fixture.Backend().Calls().size();
  ASSERT_TRUE(
      fixture.WaitUntil([&] { return fixture.Window().HasEndMessage() && !job.IsRunning(); }, 30s));
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(12, JOB_ABORTED, 12));
  EXPECT_EQ(SearchFixture::Finds(job).size(), 12u);

  const std::vector<RecordingBackend::Call> calls = fixture.Backend().Calls();
  const std::thread::id walk = calls.front().thread;  // the root is opened by the walk itself
  int aheadAfterStop = 0;
  for (size_t index = callsAtStop; index < calls.size(); ++index)
    if (calls[index].thread != walk) ++aheadAfterStop;
  EXPECT_LE(aheadAfterStop, kManyAtOnce);

  SearchSetup setup;
  setup.network = Servers(12, 2, "delay-ms=10");
  setup.markers = FirstShares(12);
  EXPECT_EQ(fixture.ServersLog(), RunWholeSearch(setup, 1).serversLog);
}

// Every server's second share refuses the guest, and each lookup there says so in a line for
// ERROR.log, as the real network's helpers do. Calls fetched ahead reach that share (its probes)
// before the walk proves it; the line must still stand under that proof, as one call at a time
// puts it, and once.
class RefusingSecondShares : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;

  uint32_t FindFirst(const std::string& uncPattern) override {
    const uint32_t found = ForwardingBackend::FindFirst(uncPattern);
    const size_t share = uncPattern.find("\\S1\\");
    if (share == std::string::npos) return found;
    notices_.Add(uncPattern.substr(0, share) + " refused the guest\n");
    return platform::ERROR_ACCESS_DENIED;
  }
  std::vector<std::string> TakeNotices() override { return notices_.Take(); }

 private:
  platform::ThreadNotices notices_;
};

TEST(SearchJobPrefetch, ALineForTheLogStandsUnderTheProofWhoseCallLeftIt) {
  SearchSetup setup;
  setup.network = Servers(8, 2);
  setup.markers = FirstShares(8);
  setup.settings.wrap = [](std::unique_ptr<platform::NetworkBackend> recorder) {
    return std::make_unique<RefusingSecondShares>(std::move(recorder));
  };
  const SearchOutcome single = RunWholeSearch(setup, 1, 2ms);
  for (int server = 0; server < 8; ++server) {
    const std::string name = "\\\\HOST" + std::to_string(server);
    const std::string proof = "Checking for the following server location: " + name +
                              "\\S1\\Suite\\Client\\WIN.version\n";
    EXPECT_NE(single.errorLog.find(proof + name + " refused the guest\nServer Validation Failed\n"),
              std::string::npos)
        << single.errorLog;
    EXPECT_EQ(single.errorLog.find(name + " refused"), single.errorLog.rfind(name + " refused"));
  }
  for (int round = 0; round < 3; ++round) {
    const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce, 2ms);
    EXPECT_FALSE(many.onlyTheSearchThread);
    EXPECT_EQ(many.errorLog, single.errorLog);
    EXPECT_EQ(many.serversLog, single.serversLog);
  }
}

// The job goes while the walk and the work ahead are inside network calls: the wait is one call
// long, nothing is posted afterwards, and no call is left running.
TEST(SearchJobPrefetch, DestroyedWhileCallsAreInFlight) {
  constexpr auto kDelay = 500ms;
  SearchSettings settings;
  settings.concurrency = kManyAtOnce;
  SearchFixture fixture(settings);
  ASSERT_TRUE(fixture.LoadNetwork(Servers(12, 3, "delay-ms=500")));
  auto job = std::make_unique<CNetSearchJob>();
  fixture.Prepare(*job);
  ASSERT_TRUE(job->Start(fixture.Window().Handle(), platform::WM_USER));
  ASSERT_TRUE(fixture.WaitUntil([&] { return fixture.Backend().InProgress() > 1; }, 10s));

  const auto started = std::chrono::steady_clock::now();
  job.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2 * kDelay);
  EXPECT_EQ(fixture.Backend().InProgress(), 0);
  fixture.DeliverPostedMessages();
  EXPECT_FALSE(fixture.Window().HasEndMessage());
}

// A network with a slow source beside browsing: BeginSurvey names the workgroup's servers at
// once (as the simulated network shows them), and the survey that follows is not over until the
// first of them has been asked for its shares, as discovery's window outlasts the browse.
class SlowSurvey : public ForwardingBackend {
 public:
  SlowSurvey(std::unique_ptr<platform::NetworkBackend> inner, RecordingBackend& recorder,
             std::vector<platform::NetEntry> browsed, bool& listedDuringSurvey)
      : ForwardingBackend(std::move(inner)),
        recorder_(recorder),
        browsed_(std::move(browsed)),
        listedDuringSurvey_(listedDuringSurvey) {}

  std::vector<platform::NetEntry> BeginSurvey() override {
    begun_ = true;
    return browsed_;
  }
  platform::SourceSurvey SurveySources() override {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (begun_ && !listedDuringSurvey_ && std::chrono::steady_clock::now() < deadline) {
      for (const RecordingBackend::Call& call : recorder_.Calls())
        if (call.text == "nt \\\\HOST0 0") listedDuringSurvey_ = true;
      std::this_thread::sleep_for(1ms);
    }
    platform::SourceSurvey survey;
    survey.taken = true;
    survey.lines = {"Slow source: asked\n"};
    return survey;
  }

 private:
  RecordingBackend& recorder_;
  std::vector<platform::NetEntry> browsed_;
  bool begun_ = false;
  bool& listedDuringSurvey_;
};

// The entries of the first workgroup of a network, read from a copy of it that nobody records.
std::vector<platform::NetEntry> ServersOfFirstWorkgroup(const std::string& text) {
  std::string error;
  auto network = platform::sim::ParseSimNetwork(text, "/", error);
  std::vector<platform::NetEntry> servers;
  std::unique_ptr<platform::EnumCursor> cursor;
  platform::NetEntry workgroup;
  if (!network || network->OpenEnum(nullptr, cursor).result != 0 || cursor->Next(workgroup).result != 0)
    return servers;
  if (network->OpenEnum(&workgroup, cursor).result != 0) return servers;
  for (platform::NetEntry entry; cursor->Next(entry).result == 0;) servers.push_back(entry);
  return servers;
}

TEST(SearchJobPrefetch, BrowsedServersAreSearchedWhileTheSurveyLasts) {
  SearchSetup setup;
  setup.network = Servers(6, 2);
  setup.markers = FirstShares(6);
  const std::vector<platform::NetEntry> browsed = ServersOfFirstWorkgroup(setup.network);
  ASSERT_EQ(browsed.size(), 6u);
  bool listedDuringSurvey = false;
  setup.settings.wrap = [&](std::unique_ptr<platform::NetworkBackend> recorder) {
    auto& recording = static_cast<RecordingBackend&>(*recorder);
    return std::make_unique<SlowSurvey>(std::move(recorder), recording, browsed,
                                        listedDuringSurvey);
  };
  const SearchOutcome single = RunWholeSearch(setup, 1);
  EXPECT_FALSE(listedDuringSurvey);
  const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce);
  EXPECT_TRUE(listedDuringSurvey);
  EXPECT_EQ(many.serversLog.rfind("Slow source: asked\n", 0), 0u);
  EXPECT_EQ(many.serversLog, single.serversLog);
  EXPECT_EQ(many.errorLog, single.errorLog);
  EXPECT_EQ(many.finds, single.finds);
  EXPECT_EQ(many.messages, single.messages);
  // Named early and met again in their workgroup, each server is still asked once.
  EXPECT_EQ(many.calls, single.calls);
}

}  // namespace
