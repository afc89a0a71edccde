// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/SearchFixture.h"

namespace {

using namespace std::chrono_literals;

// A server holding `count` proven shares \\ALPHA\S0 .. S<count-1>, hidden from the enumeration
// so that only the share listing meets them.
std::string ProvenShares(const std::string& server, int count, const std::string& keys = "") {
  // The keys go on the server line and so hold for the whole server. ProvenShares("ALPHA", 2)
  // gives "server \\ALPHA", then S0 with dir=ALPHA0 and S1 with dir=ALPHA1. A share counts as
  // proven only once a marker is placed in its directory.
  std::string text = "server \\\\" + server + (keys.empty() ? "" : " " + keys) + "\n";
  for (int index = 0; index < count; ++index)
    text += "  share \\\\" + server + "\\S" + std::to_string(index) + " dir=" + server +
            std::to_string(index) + " hidden=yes\n";
  return text;
}

// The range is half open: first 0 and last 3 give S0, S1 and S2, in the order in which the walk is
// expected to find them.
std::vector<std::string> ShareNames(const std::string& server, int first, int last) {
  std::vector<std::string> names;
  for (int index = first; index < last; ++index)
    names.push_back("\\\\" + server + "\\S" + std::to_string(index));
  return names;
}

class SearchJobTest : public testing::Test {
 protected:
  // Markers go into the directories that ProvenShares names, server name plus index, so the two
  // must stay in step. With proven 0 the shares exist but none proves itself. A failed assertion
  // here returns from Load only: the calling test goes on, with a job that was not prepared.
  void Load(const std::string& network, const std::string& server, int proven) {
    std::string error;
    ASSERT_TRUE(fixture.LoadNetwork(network, &error)) << error;
    for (int index = 0; index < proven; ++index)
      fixture.PlaceMarker(server + std::to_string(index));
    fixture.Prepare(job);
  }

  SearchFixture fixture;
  // Declared after the fixture so that it is destroyed first, while the backend, window and logs
  // that its worker may use still exist.
  TestSearchJob job;
};

TEST_F(SearchJobTest, FindsArePostedInOrderThenTheCount) {
  Load(ProvenShares("ALPHA", 3), "ALPHA", 3);
  ASSERT_TRUE(fixture.StartAndWait(job));
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(3, JOB_DONE, 3));
  EXPECT_EQ(SearchFixture::Finds(job), ShareNames("ALPHA", 0, 3));
  EXPECT_EQ(job.Result(), 0u);
  // The object is a TestSearchJob, yet the runtime class it reports is CThreadJob.
  EXPECT_STREQ(job.GetRuntimeClass()->m_lpszClassName, "CThreadJob");
}

// The sources are asked once per search: their lines open servers.txt, and the same survey is
// handed back for the walk's top level, then withdrawn so that a later browse asks anew.
TEST_F(SearchJobTest, TheSurveyOpensTheLogAndServesOnlyItsOwnWalk) {
  Load(ProvenShares("ALPHA", 1), "ALPHA", 1);
  platform::SourceSurvey survey;
  survey.taken = true;
  survey.lines = {"NetBIOS browsing: 1 workgroup: LAB\n", "WS-Discovery: not used\n"};
  survey.answers.push_back({{"NetBIOS", true, "NetBIOS browsing: 1 workgroup: LAB", 3}, 0, {{"LAB", ""}}, {}});
  fixture.Backend().SetSurvey(survey);
  ASSERT_TRUE(fixture.StartAndWait(job));
  // Searching backwards from position 0 can match only at the start, so this checks that the log
  // begins with the survey's two lines.
  EXPECT_EQ(fixture.ServersLog().rfind("NetBIOS browsing: 1 workgroup: LAB\nWS-Discovery: not used\n", 0), 0u)
      << fixture.ServersLog();
  EXPECT_EQ(fixture.Backend().SurveysTaken(), 1);
  const std::vector<platform::SourceSurvey> used = fixture.Backend().SurveysUsed();
  // One search hands a survey to the backend twice: the first is the one just taken, the second is
  // not taken and withdraws it.
  ASSERT_EQ(used.size(), 2u);
  EXPECT_TRUE(used[0].taken);
  EXPECT_EQ(used[0].lines, survey.lines);
  ASSERT_EQ(used[0].answers.size(), 1u);
  EXPECT_EQ(used[0].answers[0].workgroups[0].name, "LAB");
  EXPECT_FALSE(used[1].taken);
}

TEST(SearchJobSurvey, WithoutALogTheSourcesAreLeftToTheWalk) {
  SearchSettings settings;
  // With logging off there is no log to open with the sources' lines, so no survey is taken and
  // none is handed over, not even an empty one to withdraw.
  settings.logging = 0;
  SearchFixture fixture(settings);
  ASSERT_TRUE(fixture.LoadNetwork(ProvenShares("ALPHA", 1)));
  TestSearchJob job;
  fixture.Prepare(job);
  ASSERT_TRUE(fixture.StartAndWait(job));
  EXPECT_EQ(fixture.Backend().SurveysTaken(), 0);
  EXPECT_TRUE(fixture.Backend().SurveysUsed().empty());
}

TEST_F(SearchJobTest, EndMessageOfSearchesThatFindNothing) {
  struct Row {
    const char* name;
    std::string network;
    bool stopFirst;
    int endCode;
  };
  // Unproven shares and a root that fails to open end alike, with a count of 0. Only a stop
  // changes the code, and it does so even when there was nothing to walk.
  const Row rows[] = {
      {"NothingProven", ProvenShares("ALPHA", 2), false, JOB_DONE},
      {"RootCannotBeOpened", "root open=1222\n", false, JOB_DONE},
      {"RootCannotBeOpenedAndStopped", "root open=1222\n", true, JOB_ABORTED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one fixture, so the messages of the row before must go first.
    fixture.Window().Clear();
    // Load also prepares the fixture's own job, but that one is not started here; only the local
    // job below runs.
    Load(row.network, "ALPHA", 0);
    // Run on this thread: Run alone does not clear a stop made before it, as Start would.
    TestSearchJob synchronous;
    fixture.Prepare(synchronous);
    if (row.stopFirst) synchronous.Stop();
    EXPECT_EQ(fixture.RunHere(synchronous), 0u);
    EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(0, row.endCode, 0));
  }
}

// Stop only changes the end message: every entry after the one the walk was in is still listed,
// probed and proven.
TEST(SearchJobStop, StopDuringTheWalkDoesNotShortenIt) {
  struct Row {
    const char* name;
    std::string network;
    std::vector<std::string> markers;
    std::string stopInside;  // once the walk has listed it, it is held in that entry's calls
    // Text that the servers log must contain by the end, for entries that come after the stop.
    std::vector<std::string> listedAfter;
    std::vector<std::string> probedAfter;
    // All finds of the walk in order, those before the stop included; their number is also the
    // count expected in the end message.
    std::vector<std::string> finds;
  };
  const Row rows[] = {
      {"InsideTheLastServer",
       ProvenShares("ALPHA", 1) + ProvenShares("SLOW", 1, "delay-ms=300"),
       {"ALPHA0", "SLOW0"},
       "\\\\SLOW",
       {},
       {},
       {"\\\\ALPHA\\S0", "\\\\SLOW\\S0"}},
      // The domain hands out one server per batch, so that batches of it are still to come when
      // the walk is stopped, and a top-level server follows the domain.
      {"InsideTheFirstOfSeveralServers",
       "domain WORKGROUP batch=1\n"
       "  server \\\\SLOW delay-ms=300\n"
       "    share \\\\SLOW\\S0 dir=SLOW0 hidden=yes\n"
       "  server \\\\ALPHA\n"
       "    share \\\\ALPHA\\S0 dir=ALPHA0 hidden=yes\n"
       "  server \\\\GAMMA\n"
       "    share \\\\GAMMA\\Quenlit$ dir=GAMMA hidden=yes listed=no\n" +
           ProvenShares("LAST", 1),
       {"SLOW0", "ALPHA0", "GAMMA", "LAST0"},
       "\\\\SLOW",
       {"\\\\ALPHA (", "\\\\GAMMA (", "\\\\LAST ("},
       {"\\\\GAMMA\\Quenlit$\\*"},
       {"\\\\SLOW\\S0", "\\\\ALPHA\\S0", "\\\\GAMMA\\Quenlit$", "\\\\LAST\\S0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh fixture for each row keeps one walk's log, lookups and messages out of the next
    // row's checks.
    SearchFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.LoadNetwork(row.network, &error)) << error;
    for (const std::string& directory : row.markers) fixture.PlaceMarker(directory);
    TestSearchJob job;
    fixture.Prepare(job);
    ASSERT_TRUE(job.Start(fixture.Window().Handle(), platform::WM_USER));
    // The " (" after the name picks the line that introduces the server, as in "server cont
    // \\SLOW (\\SLOW)", and not a line about one of its shares. The server's delay of 300 ms then
    // leaves time to stop while the walk is still inside it.
    ASSERT_TRUE(fixture.WaitUntil(
        [&] { return fixture.ServersLog().find(row.stopInside + " (") != std::string::npos; }, 10s));
    job.Stop();
    // The worker posts its end message while it still runs, so both conditions are awaited before
    // the results and logs are read.
    ASSERT_TRUE(fixture.WaitUntil(
        [&] { return fixture.Window().HasEndMessage() && !job.IsRunning(); }, 10s));
    const int count = static_cast<int>(row.finds.size());
    EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(count, JOB_ABORTED, count));
    EXPECT_EQ(SearchFixture::Finds(job), row.finds);
    const std::string log = fixture.ServersLog();
    for (const std::string& entry : row.listedAfter)
      EXPECT_TRUE(log.find(entry) != std::string::npos) << "not listed: " << entry;
    // \\GAMMA\Quenlit$ is hidden and not listed, so a lookup by its name is what can still meet
    // it. The recorded lookups show that such probes go on after a stop.
    const std::vector<std::string> lookups = fixture.Backend().Lookups();
    for (const std::string& pattern : row.probedAfter)
      EXPECT_TRUE(std::find(lookups.begin(), lookups.end(), pattern) != lookups.end())
          << "not probed: " << pattern;
  }
}

// A typed location proven on the dialog's thread while a search proves hundreds of locations and
// writes both logs: the two threads wait on each other's log appends, and the proof must never
// fail for it (a false "Server Validation Failed" was once seen under load).
TEST_F(SearchJobTest, AProofWhileASearchRunsNeverFailsFalsely) {
  Load(ProvenShares("ALPHA", 400), "ALPHA", 400);
  ASSERT_TRUE(job.Start(fixture.Window().Handle(), platform::WM_USER));
  int proofs = 0;
  int failures = 0;
  // At least 50 proofs are made, and more for as long as the search runs: if it ends after 30
  // rounds, the loop still goes on to 50. The limit of 100000 rounds keeps a search that never
  // ends from hanging the test.
  for (int round = 0; round < 100000 && (proofs < 50 || job.IsRunning()); ++round) {
    ++proofs;
    if (fixture.App().ValidateLocation("\\\\ALPHA\\S7") != 1) ++failures;
  }
  ASSERT_TRUE(fixture.WaitUntil([&] { return fixture.Window().HasEndMessage() && !job.IsRunning(); }, 30s));
  EXPECT_EQ(failures, 0) << "of " << proofs << " proofs";
  // All 400 shares are proven, but the job keeps no more than 200.
  EXPECT_EQ(job.m_nCount, 200);
  const std::string errorLog = fixture.ErrorLog();
  EXPECT_EQ(errorLog.find("Server Validation Failed"), std::string::npos);
}

TEST_F(SearchJobTest, StopAfterTheEndChangesNothingAndTheNextStartClearsIt) {
  Load(ProvenShares("ALPHA", 1), "ALPHA", 1);
  ASSERT_TRUE(fixture.StartAndWait(job));
  job.Stop();
  // Anything the late stop had posted would be delivered here and show up in the comparison below.
  fixture.DeliverPostedMessages();
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(1, JOB_DONE, 1));

  fixture.Window().Clear();
  ASSERT_TRUE(fixture.StartAndWait(job));
  // JOB_DONE and not JOB_ABORTED: the stop made after the first search was still set until this
  // start cleared it.
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(1, JOB_DONE, 1));
}

TEST_F(SearchJobTest, WithoutAWindowOrMessageNothingIsPostedButSlotsFill) {
  Load(ProvenShares("ALPHA", 2), "ALPHA", 2);
  // Either half of the target may be missing, a zero window or a zero message, and each alone is
  // enough to silence the job.
  const struct {
    const char* name;
    platform::WindowHandle window;
    uint32_t message;
  } targets[] = {{"NoWindow", 0, platform::WM_USER}, {"MessageZero", fixture.Window().Handle(), 0}};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    ASSERT_TRUE(job.Start(target.window, target.message));
    // No end message will come, so the end of the worker is the only sign that the search is over.
    ASSERT_TRUE(fixture.WaitUntil([&] { return !job.IsRunning(); }, 10s));
    fixture.DeliverPostedMessages();
    EXPECT_TRUE(fixture.Window().Messages().empty());
    EXPECT_EQ(SearchFixture::Finds(job), ShareNames("ALPHA", 0, 2));
  }
}

TEST_F(SearchJobTest, SecondSearchReportsOnlyItsOwnFinds) {
  Load(ProvenShares("ALPHA", 5), "ALPHA", 5);
  ASSERT_TRUE(fixture.StartAndWait(job));
  EXPECT_EQ(job.m_nCount, 5);
  for (int index = 0; index < 5; ++index) fixture.RemoveMarker("ALPHA" + std::to_string(index));
  fixture.PlaceMarker("ALPHA0");
  fixture.PlaceMarker("ALPHA3");

  fixture.Window().Clear();
  ASSERT_TRUE(fixture.StartAndWait(job));
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(2, JOB_DONE, 2));
  // Finds are packed without gaps: S3 is the fourth share but the second find, so it takes slot 1
  // and replaces S1 there.
  EXPECT_EQ(SearchFixture::Finds(job),
            (std::vector<std::string>{"\\\\ALPHA\\S0", "\\\\ALPHA\\S3"}));
  // Slots beyond the count keep the first search's finds; they are not part of the result.
  EXPECT_EQ(job.m_strResults[2], "\\\\ALPHA\\S2");
  EXPECT_EQ(job.m_strResults[4], "\\\\ALPHA\\S4");
}

TEST_F(SearchJobTest, StartIsRefusedWhileTheWorkerRuns) {
  // The delay keeps the worker busy long enough for the second start to meet it running.
  Load(ProvenShares("SLOW", 1, "delay-ms=200"), "SLOW", 1);
  ASSERT_TRUE(job.Start(fixture.Window().Handle(), platform::WM_USER));
  EXPECT_FALSE(job.Start(fixture.Window().Handle(), platform::WM_USER));
  ASSERT_TRUE(
      fixture.WaitUntil([&] { return fixture.Window().HasEndMessage() && !job.IsRunning(); }, 10s));
  // One find and one end message: the refused start neither disturbed the running search nor
  // queued another.
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(1, JOB_DONE, 1));
  fixture.Window().Clear();
  EXPECT_TRUE(fixture.StartAndWait(job));
}

TEST_F(SearchJobTest, MoreThanTwoHundredFindsKeepTheFirstTwoHundred) {
  // All 205 shares lead to the same directory, so a single marker proves every one of them.
  std::string network = "server \\\\MANY\n";
  std::string expectedLog = "server cont  \\\\MANY (\\\\MANY)\n";
  for (int index = 0; index < 205; ++index) {
    const std::string share = "\\\\MANY\\S" + std::to_string(index);
    network += "  share " + share + " dir=common hidden=yes\n";
    expectedLog += "Looking at directory: " + share + " \n";
    // Index 200 is the 201st find, the first without a slot. The notice follows that share's own
    // line and appears once, while shares 201 to 204 are still looked at.
    if (index == 200)
      expectedLog += "More than 200 server locations found: the further ones are not kept\n";
  }
  std::string error;
  ASSERT_TRUE(fixture.LoadNetwork(network, &error)) << error;
  fixture.PlaceMarker("common");
  TestSearchJob synchronous;
  fixture.Prepare(synchronous);
  fixture.RunHere(synchronous);
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(200, JOB_DONE, 200));
  EXPECT_EQ(SearchFixture::Finds(synchronous), ShareNames("MANY", 0, 200));
  EXPECT_EQ(fixture.ServersLog(), expectedLog);
}

// The job goes while its worker is held inside a network call: destruction waits for that one
// call only, and nothing is posted afterwards.
TEST(SearchJobLifetime, DestroyedWhileTheWalkIsInsideANetworkCall) {
  // Must equal the delay-ms value in the network text below, since the bound on the wait is
  // computed from it.
  constexpr auto kDelay = 1000ms;
  SearchFixture fixture;
  std::string slow = "server \\\\SLOW delay-ms=1000\n";
  for (int index = 0; index < 4; ++index)
    slow += "  share \\\\SLOW\\S" + std::to_string(index) + " dir=slow\n";
  ASSERT_TRUE(fixture.LoadNetwork(ProvenShares("ALPHA", 1) + slow + ProvenShares("AFTER", 1)));
  fixture.PlaceMarker("ALPHA0");
  // AFTER would be found if the walk went on past the slow server, so its absence from the log
  // below shows that the walk was cut short.
  fixture.PlaceMarker("AFTER0");
  auto job = std::make_unique<CNetSearchJob>();
  fixture.Prepare(*job);
  ASSERT_TRUE(job->Start(fixture.Window().Handle(), platform::WM_USER));
  ASSERT_TRUE(fixture.WaitUntil(
      [&] { return fixture.ServersLog().find("\\\\SLOW (") != std::string::npos; }, 10s));

  const auto started = std::chrono::steady_clock::now();
  job.reset();
  const auto waited = std::chrono::steady_clock::now() - started;
  // Left alone the walk would go on through a dozen more calls of that server, each as slow.
  EXPECT_LT(waited, 2 * kDelay);

  fixture.DeliverPostedMessages();
  // Only ALPHA's find, in slot 0, was posted before the job went. There is no end message, because
  // a destroyed job does not report an end.
  EXPECT_EQ(fixture.Window().Messages(),
            (std::vector<RecordedMessage>{{platform::WM_USER, JOB_FOUND, 0}}));
  EXPECT_EQ(fixture.ServersLog().find("AFTER"), std::string::npos);
}

TEST(SearchJobLifetime, WindowGoesFirstThenTheJob) {
  SearchFixture fixture;
  ASSERT_TRUE(fixture.LoadNetwork(ProvenShares("SLOW", 3, "delay-ms=50")));
  for (int index = 0; index < 3; ++index) fixture.PlaceMarker("SLOW" + std::to_string(index));
  // A window apart from the fixture's own, so that it can be destroyed while the fixture lives on.
  auto window = std::make_unique<MessageRecorder>();
  auto job = std::make_unique<CNetSearchJob>();
  fixture.Prepare(*job);
  ASSERT_TRUE(job->Start(window->Handle(), platform::WM_USER));
  // The handle is copied first because the recorder can no longer be asked for it once it is gone.
  const platform::WindowHandle gone = window->Handle();
  window.reset();
  ASSERT_TRUE(fixture.WaitUntil([&] { return !job->IsRunning(); }, 10s));
  fixture.DeliverPostedMessages();
  EXPECT_FALSE(platform::IsWindow(gone));
  // The finds are still counted and kept although their messages had no window left to reach.
  EXPECT_EQ(job->m_nCount, 3);
  job.reset();
}

}  // namespace
