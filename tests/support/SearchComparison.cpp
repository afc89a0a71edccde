// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SearchComparison.h"

#include <gtest/gtest.h>

#include <thread>

SearchOutcome RunWholeSearch(const SearchSetup& setup, int concurrency,
                             std::chrono::milliseconds latency) {
  SearchSettings settings = setup.settings;
  settings.concurrency = concurrency;
  SearchFixture fixture(settings);
  SearchOutcome outcome;
  std::string error;
  if (!fixture.LoadNetwork(setup.network, &error)) {
    ADD_FAILURE() << error;
    return outcome;
  }
  for (const std::string& directory : setup.directories)
    fixture.Directory().MakeDirectory(directory);
  for (const std::string& directory : setup.markers) fixture.PlaceMarker(directory);
  fixture.Backend().SetLatency(latency);
  TestSearchJob job;
  fixture.Prepare(job, setup.platformId);

  testing::internal::CaptureStdout();
  fixture.RunHere(job);
  outcome.standardOutput = testing::internal::GetCapturedStdout();
  outcome.serversLog = fixture.ServersLog();
  outcome.errorLog = fixture.ErrorLog();
  outcome.finds = SearchFixture::Finds(job);
  outcome.messages = fixture.Window().Messages();
  outcome.calls = fixture.Backend().SortedCalls();
  outcome.mostAtOnce = fixture.Backend().MostAtOnce();
  for (const RecordingBackend::Call& call : fixture.Backend().Calls())
    if (call.thread != std::this_thread::get_id()) outcome.onlyTheSearchThread = false;
  return outcome;
}

void ExpectSameForTheUser(const SearchOutcome& many, const SearchOutcome& single) {
  EXPECT_EQ(many.serversLog, single.serversLog);
  EXPECT_EQ(many.errorLog, single.errorLog);
  EXPECT_EQ(many.finds, single.finds);
  EXPECT_EQ(many.messages, single.messages);
}

void ExpectSameAtEveryConcurrency(const SearchSetup& setup) {
  const SearchOutcome single = RunWholeSearch(setup, 1);
  EXPECT_TRUE(single.onlyTheSearchThread);
  EXPECT_LE(single.mostAtOnce, 1);
  const SearchOutcome many = RunWholeSearch(setup, kManyAtOnce);
  ExpectSameForTheUser(many, single);
  EXPECT_EQ(many.standardOutput, single.standardOutput);
  EXPECT_EQ(many.calls, single.calls);
  EXPECT_LE(many.mostAtOnce, kManyAtOnce);
}
