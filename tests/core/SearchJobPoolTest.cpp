// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/ThreadNotices.h"
#include "network/sim/SimNetwork.h"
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

// The same below a provider, as the real network has it: the servers two levels below the root,
// where browsing's servers are offered.
std::string BelowAProvider(const std::string& text) {
  std::string indented = "network \"Sim Net\"\n";
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    indented += "  " + text.substr(start, end - start + 1);
    start = end + 1;
  }
  return indented;
}

std::vector<std::string> FirstShares(int count) {
  std::vector<std::string> markers;
  for (int server = 0; server < count; ++server)
    markers.push_back("HOST" + std::to_string(server) + "-0");
  return markers;
}

TEST(SearchJobPool, ServersAreSearchedSideBySideWithTheSameResult) {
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
  ExpectSameForTheUser(many, single);
  EXPECT_EQ(many.calls, single.calls);
  EXPECT_EQ(many.finds.size(), 16u);
}

// More servers in one level than the walk hands over before it waits, and one server whose
// output is more than the next server to be written out may hold: all of it arrives, in order.
TEST(SearchJobPool, BoundsOfTheHeldWorkLoseNothing) {
  static_assert(300 > ServerPoolBounds{}.serversInOrder);
  SearchSetup setup;
  setup.network = Servers(300, 1);
  setup.network += "  server \\\\WIDE\n";
  // Each share's listing line and failed proof are six texts of about a hundred bytes held.
  for (int share = 0; share < 3000; ++share)
    setup.network += "    share \\\\WIDE\\S" + std::to_string(share) + " container=no\n";
  setup.network += "    share \\\\WIDE\\LAST dir=last container=no\n";
  setup.directories = {"last/Quenlith"};
  setup.markers = FirstShares(300);
  setup.markers.push_back("last/Quenlith");
  ExpectSameAtEveryConcurrency(setup);
}

TEST(SearchJobPool, AServerMetTwiceIsAskedTwiceAndFoundTwice) {
  SearchSetup setup;
  setup.network =
      Servers(2, 2) + "domain OTHER\n  server \\\\HOST1\n    share \\\\HOST1\\S0 dir=HOST1-0\n";
  setup.markers = FirstShares(2);
  const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce);
  EXPECT_EQ(many.finds,
            (std::vector<std::string>{"\\\\HOST0\\S0", "\\\\HOST1\\S0", "\\\\HOST1\\S0"}));
  ExpectSameAtEveryConcurrency(setup);
}

// Stop does not shorten the walk: every server is still worked on, side by side, and the logs
// are those of one call at a time.
TEST(SearchJobPool, StopDoesNotShortenTheWalk) {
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
  ASSERT_TRUE(
      fixture.WaitUntil([&] { return fixture.Window().HasEndMessage() && !job.IsRunning(); }, 30s));
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(12, JOB_ABORTED, 12));
  EXPECT_EQ(SearchFixture::Finds(job).size(), 12u);

  SearchSetup setup;
  setup.network = Servers(12, 2, "delay-ms=10");
  setup.markers = FirstShares(12);
  const SearchOutcome single = RunWholeSearch(setup, 1);
  EXPECT_EQ(fixture.ServersLog(), single.serversLog);
  EXPECT_EQ(fixture.ErrorLog(), single.errorLog);
  EXPECT_EQ(fixture.Backend().SortedCalls(), single.calls);
}

// Every server's second share refuses the guest, and each lookup there says so in a line for
// ERROR.log, as the real network's helpers do. Servers worked on side by side reach that share
// while an earlier server's proofs are still to be written; the line must still stand under that
// proof, as one call at a time puts it, and once.
// With eachLookup, every refused lookup says so in a line of its own that names its pattern, so
// that no line stands for another and where each lands shows.
class RefusingSecondShares : public ForwardingBackend {
 public:
  // The last: every refusal says the same, as a keyring that cannot be reached does.
  enum class Lines { OnePerServer, OnePerLookup, OneForAll };
  explicit RefusingSecondShares(std::unique_ptr<platform::NetworkBackend> inner,
                                Lines lines = Lines::OnePerServer)
      : ForwardingBackend(std::move(inner)), lines_(lines) {}

  uint32_t FindFirst(const std::string& uncPattern) override {
    const uint32_t found = ForwardingBackend::FindFirst(uncPattern);
    const size_t share = uncPattern.find("\\S1\\");
    if (share == std::string::npos) return found;
    switch (lines_) {
      case Lines::OnePerServer:
        notices_.Add(uncPattern.substr(0, share) + " refused the guest\n");
        break;
      case Lines::OnePerLookup:
        notices_.Add("Refused: " + uncPattern + "\n");
        break;
      case Lines::OneForAll:
        notices_.Add("The desktop keyring cannot be reached\n");
        break;
    }
    return platform::ERROR_ACCESS_DENIED;
  }
  std::vector<std::string> TakeNotices() override { return notices_.Take(); }

 private:
  Lines lines_;
  platform::ThreadNotices notices_;
};

TEST(SearchJobPool, ALineForTheLogStandsUnderTheProofWhoseCallLeftIt) {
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

// A server's last calls come after its last proof (the probes of the shares in its own level):
// one call at a time, their lines wait for the next proof, which is the next server's. And a line
// that every server's calls leave is logged once, under the first proof in the walk's order that
// meets it. With the servers worked on side by side, the first server, slowed down, ends after
// the others; the lines must still stand where one call at a time puts them.
TEST(SearchJobPool, LinesForTheLogStandWhereOneCallAtATimePutsThem) {
  struct Case {
    const char* name;
    RefusingSecondShares::Lines lines;
    // A line that one call at a time logs after the first line named here.
    std::string before;
    std::string after;
  };
  const std::string kHost1Proof =
      "Checking for the following server location: \\\\HOST1\\S0\\Suite\\Client\\WIN.version\n";
  const Case cases[] = {
      {"left after the last proof", RefusingSecondShares::Lines::OnePerLookup, kHost1Proof,
       "Refused: \\\\HOST0\\S1\\Quenlith\\*\n"},
      {"one line for every server",
       RefusingSecondShares::Lines::OneForAll,
       "Checking for the following server location: \\\\HOST0\\S1\\Suite\\Client\\WIN.version\n"
       "The desktop keyring cannot be reached\n",
       kHost1Proof},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SearchSetup setup;
    setup.network = "domain WORKGROUP\n";
    for (int server = 0; server < 6; ++server) {
      const std::string name = "\\\\HOST" + std::to_string(server);
      setup.network += "  server " + name + (server == 0 ? " delay-ms=40" : "") + "\n";
      for (int share = 0; share < 2; ++share)
        setup.network += "    share " + name + "\\S" + std::to_string(share) + " dir=HOST" +
                         std::to_string(server) + "-" + std::to_string(share) + "\n";
    }
    setup.markers = FirstShares(6);
    setup.settings.wrap = [lines = row.lines](std::unique_ptr<platform::NetworkBackend> recorder) {
      return std::make_unique<RefusingSecondShares>(std::move(recorder), lines);
    };
    const SearchOutcome single = RunWholeSearch(setup, 1);
    const size_t before = single.errorLog.find(row.before);
    const size_t after = single.errorLog.find(row.after);
    ASSERT_NE(before, std::string::npos) << single.errorLog;
    ASSERT_NE(after, std::string::npos) << single.errorLog;
    EXPECT_LT(before, after) << single.errorLog;
    for (int round = 0; round < 3; ++round) {
      const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce, 1ms);
      EXPECT_FALSE(many.onlyTheSearchThread);
      EXPECT_EQ(many.errorLog, single.errorLog);
      EXPECT_EQ(many.serversLog, single.serversLog);
      EXPECT_EQ(many.messages, single.messages);
    }
  }
}

// The kinds of server a search meets, side by side in one workgroup, with shares and a server
// of the workgroup's own between them and a workgroup after them: slow servers that end after
// later ones, a dead one, a silent one that answers nothing until its delay is over, a print
// queue, a share that refuses the guest, a listing the server refuses, a server inside a server.
TEST(SearchJobPool, EveryKindOfServerSideBySide) {
  SearchSetup setup;
  setup.network =
      "domain WORKGROUP\n"
      "  server \\\\SLOW delay-ms=40\n"
      "    share \\\\SLOW\\Data dir=slow\n"
      "  server \\\\DEAD unreachable=yes\n"
      "  share \\\\LOOSE\\Quenlith container=no\n"
      "  server \\\\SILENT delay-ms=60 unreachable=yes\n"
      "  server \\\\PRINTS\n"
      "    share \\\\PRINTS\\Queue type=2 container=no\n"
      "    share \\\\PRINTS\\Quenlith dir=prints\n"
      "  server \\\\GUARDED delay-ms=20\n"
      "    share \\\\GUARDED\\S1 dir=guarded\n"
      "    share \\\\GUARDED\\Public dir=public\n"
      "  server \\\\LISTLESS nt=5\n"
      "    share \\\\LISTLESS\\Quenlit$ dir=listless hidden=yes\n"
      "  server \\\\OUTER\n"
      "    server \\\\INNER\n"
      "      share \\\\INNER\\Quenlith dir=inner\n"
      "domain LATER\n"
      "  server \\\\LAST delay-ms=10\n"
      "    share \\\\LAST\\Data dir=last\n";
  setup.directories = {"prints/Suite", "inner"};
  setup.markers = {"slow", "prints", "guarded", "public", "listless", "inner", "last"};
  setup.settings.wrap = [](std::unique_ptr<platform::NetworkBackend> recorder) {
    return std::make_unique<RefusingSecondShares>(std::move(recorder));
  };
  const SearchOutcome single = RunWholeSearch(setup, 1);
  // The loose share's server is not in the tree: its proofs fail, between the servers' work.
  EXPECT_EQ(single.finds, (std::vector<std::string>{
                              "\\\\SLOW\\Data",
                              "\\\\PRINTS\\Quenlith", "\\\\PRINTS\\QUENLITH",
                              "\\\\GUARDED\\Public", "\\\\LISTLESS\\Quenlit$",
                              "\\\\INNER\\Quenlith", "\\\\INNER\\QUENLITH", "\\\\LAST\\Data"}));
  EXPECT_NE(single.errorLog.find("\\\\GUARDED refused the guest\n"), std::string::npos);
  EXPECT_NE(single.standardOutput.find("Error: 5\n"), std::string::npos);
  for (int round = 0; round < 3; ++round) {
    const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce, 1ms);
    ExpectSameForTheUser(many, single);
    EXPECT_EQ(many.standardOutput, single.standardOutput);
    EXPECT_EQ(many.calls, single.calls);
    EXPECT_LE(many.mostAtOnce, kManyAtOnce);
  }
}

// The job goes while the walk and the servers' work are inside network calls: the wait is one
// call long, nothing is posted afterwards, and no call is left running.
TEST(SearchJobPool, DestroyedWhileCallsAreInFlight) {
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

// A network with a slow source beside browsing: BeginSurvey names servers at once (as the
// simulated network shows them), and the survey that follows is not over until the first of
// them has been asked for its shares, as discovery's window outlasts the browse.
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
  // In its two steps, as a backend without arrivals of its own takes it.
  platform::SourceSurvey SurveyAsServersArrive(const ServerArrived& arrived) override {
    return NetworkBackend::SurveyAsServersArrive(arrived);
  }
  platform::SourceSurvey SurveySources() override {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (begun_ && !listedDuringSurvey_ && std::chrono::steady_clock::now() < deadline) {
      for (const RecordingBackend::Call& call : recorder_.Calls())
        if (call.text == "nt " + browsed_.front().remoteName + " 0") listedDuringSurvey_ = true;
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

// The entries of the provider's first workgroup, read from a copy of the network that nobody
// records.
std::vector<platform::NetEntry> ServersOfFirstWorkgroup(const std::string& text) {
  std::string error;
  auto network = platform::sim::ParseSimNetwork(text, "/", error);
  std::vector<platform::NetEntry> servers;
  std::unique_ptr<platform::EnumCursor> cursor;
  platform::NetEntry provider;
  platform::NetEntry workgroup;
  if (!network || network->OpenEnum(nullptr, cursor).result != 0 || cursor->Next(provider).result != 0)
    return servers;
  if (network->OpenEnum(&provider, cursor).result != 0 || cursor->Next(workgroup).result != 0)
    return servers;
  if (network->OpenEnum(&workgroup, cursor).result != 0) return servers;
  for (platform::NetEntry entry; cursor->Next(entry).result == 0;) servers.push_back(entry);
  return servers;
}

TEST(SearchJobPool, BrowsedServersAreSearchedWhileTheSurveyLasts) {
  SearchSetup setup;
  setup.network = BelowAProvider(Servers(6, 2));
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
  ExpectSameForTheUser(many, single);
  // Named early and met again in their workgroup, each server is still asked once.
  EXPECT_EQ(many.calls, single.calls);
}

// Discovery's sources answer one by one while the survey lasts, each on a thread of its own: a
// server that only discovery found and that answered early is worked on before the survey ends,
// one that answered as the window closed is handed over late; the walk takes both where it meets
// them, and nothing differs from the walk that met them itself.
class ArrivingSurvey : public ForwardingBackend {
 public:
  ArrivingSurvey(std::unique_ptr<platform::NetworkBackend> inner, RecordingBackend& recorder,
                 platform::NetEntry early, platform::NetEntry late, bool& listedDuringSurvey)
      : ForwardingBackend(std::move(inner)),
        recorder_(recorder),
        early_(std::move(early)),
        late_(std::move(late)),
        listedDuringSurvey_(listedDuringSurvey) {}

  platform::SourceSurvey SurveyAsServersArrive(const ServerArrived& arrived) override {
    std::thread([&] { arrived(early_); }).join();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!listedDuringSurvey_ && std::chrono::steady_clock::now() < deadline) {
      for (const RecordingBackend::Call& call : recorder_.Calls())
        if (call.text == "nt " + early_.remoteName + " 0") listedDuringSurvey_ = true;
      std::this_thread::sleep_for(1ms);
    }
    std::thread([&] { arrived(late_); }).join();
    return SurveySources();
  }
  platform::SourceSurvey SurveySources() override {
    platform::SourceSurvey survey;
    survey.taken = true;
    survey.lines = {"Discovery: asked\n"};
    return survey;
  }

 private:
  RecordingBackend& recorder_;
  platform::NetEntry early_;
  platform::NetEntry late_;
  bool& listedDuringSurvey_;
};

TEST(SearchJobPool, ServersThatDiscoveryNamesAreSearchedAsTheyArrive) {
  SearchSetup setup;
  setup.network = BelowAProvider(Servers(5, 2));
  setup.markers = FirstShares(5);
  const std::vector<platform::NetEntry> servers = ServersOfFirstWorkgroup(setup.network);
  ASSERT_EQ(servers.size(), 5u);
  bool listedDuringSurvey = false;
  setup.settings.wrap = [&](std::unique_ptr<platform::NetworkBackend> recorder) {
    auto& recording = static_cast<RecordingBackend&>(*recorder);
    return std::make_unique<ArrivingSurvey>(std::move(recorder), recording, servers[3], servers[1],
                                            listedDuringSurvey);
  };
  const SearchOutcome single = RunWholeSearch(setup, 1);
  EXPECT_FALSE(listedDuringSurvey);
  const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce);
  EXPECT_TRUE(listedDuringSurvey);
  EXPECT_EQ(many.serversLog.rfind("Discovery: asked\n", 0), 0u);
  ExpectSameForTheUser(many, single);
  // Taken where the walk met them: each server asked once, the early and the late one too.
  EXPECT_EQ(many.calls, single.calls);
}

// A source may name a server that the walk then does not meet where it was planned: one that
// is not in the tree, and one of the tree's servers planned a level too deep. Their work starts,
// and is dropped with all it wrote once the walk is over; the walk does the real server itself.
TEST(SearchJobPool, OfferedServersThatTheWalkNeverTakesLeaveNoTrace) {
  SearchSetup setup;
  setup.network = BelowAProvider(Servers(4, 2));
  setup.markers = FirstShares(4);
  std::vector<platform::NetEntry> browsed = ServersOfFirstWorkgroup(setup.network);
  ASSERT_EQ(browsed.size(), 4u);
  platform::NetEntry ghost = browsed[0];
  ghost.remoteName = "\\\\GHOST";
  platform::NetEntry moved = browsed[1];
  moved.comment = "not as the walk meets it";
  browsed = {ghost, moved, browsed[2]};
  bool listedDuringSurvey = false;
  setup.settings.wrap = [&](std::unique_ptr<platform::NetworkBackend> recorder) {
    auto& recording = static_cast<RecordingBackend&>(*recorder);
    return std::make_unique<SlowSurvey>(std::move(recorder), recording, browsed,
                                        listedDuringSurvey);
  };
  const SearchOutcome single = RunWholeSearch(setup, 1);
  const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce);
  ExpectSameForTheUser(many, single);
  EXPECT_EQ(many.serversLog.find("GHOST"), std::string::npos);
  // The ghost was asked; HOST1 twice, once for the offer that was never taken.
  auto count = [&](const std::string& call) {
    return std::count(many.calls.begin(), many.calls.end(), call);
  };
  EXPECT_EQ(count("nt \\\\GHOST 0"), 1);
  EXPECT_EQ(count("nt \\\\HOST1 0"), 2);
  EXPECT_EQ(count("nt \\\\HOST2 0"), 1);
}

}  // namespace
