// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "support/SearchFixture.h"

// A whole search over a simulated network, run once per number of calls the network serves at
// once, so that tests can hold the runs side by side: what the user and the dialog get must be
// the same bytes, and what the network is asked must be the same calls.

struct SearchSetup {
  std::string network;
  std::vector<std::string> markers;      // share directories that prove their location
  std::vector<std::string> directories;  // directories made below the temporary directory
  int platformId = 2;
  SearchSettings settings;
};

struct SearchOutcome {
  std::string serversLog;
  std::string errorLog;
  std::string standardOutput;
  std::vector<std::string> finds;
  std::vector<RecordedMessage> messages;
  // Every call asked of the network, sorted.
  std::vector<std::string> calls;
  int mostAtOnce = 0;
  // No call came from another thread than the one that ran the search.
  bool onlyTheSearchThread = true;
};

// As many calls at once as the tests let the simulated network serve.
constexpr int kManyAtOnce = 8;

// Runs the search's Run() on this thread, each call of the network taking latency more.
SearchOutcome RunWholeSearch(const SearchSetup& setup, int concurrency,
                             std::chrono::milliseconds latency = std::chrono::milliseconds(0));

// What the user and the dialog got from two searches is the same: both logs, the finds and the
// messages.
void ExpectSameForTheUser(const SearchOutcome& many, const SearchOutcome& single);

// One call at a time and kManyAtOnce: the same logs, standard output, finds, messages and calls;
// one at a time, every call on the search's own thread; never more than kManyAtOnce at once.
void ExpectSameAtEveryConcurrency(const SearchSetup& setup);
