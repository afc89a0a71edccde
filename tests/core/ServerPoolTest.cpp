// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Logs.h"
#include "search/ServerPool.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

platform::NetEntry Server(int index) {
  platform::NetEntry entry;
  entry.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
  entry.remoteName = "\\\\S" + std::to_string(index);
  return entry;
}

struct PoolCase {
  const char* name;
  int calls;
  int servers;
  int linesPerServer;
  ServerPoolBounds bounds;
  // Every other server is offered from another thread before the walk meets it.
  bool offered = false;
};

// Servers whose work writes lines and takes a random time, so that they end in any order, and
// the walk's own lines between them: servers.txt must read as if one thread had done it all in
// turn, under bounds so tight that work waits for its turn again and again.
TEST(SearchJobServerPool, WritesOutInTheWalksOrderUnderEveryBound) {
  const PoolCase cases[] = {
      {"roomy", 8, 40, 5, {}},
      {"few servers in order", 4, 40, 20, {1u << 20, 1u << 20, 2, 16}},
      {"little held", 4, 30, 60, {2000, 600, 8, 16}},
      {"one held record at a time", 2, 12, 30, {1, 1, 1, 4}},
      {"offered early", 6, 30, 10, {4000, 1000, 4, 8}, true},
  };
  for (const PoolCase& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir directory;
    CurrentDirectoryScope scope(directory.Path());
    std::string expected;
    auto lineOf = [](int server, int line) {
      return "server " + std::to_string(server) + " line " + std::to_string(line) + "\n";
    };
    std::atomic<int> atOnce{0};
    std::atomic<int> mostAtOnce{0};
    auto work = [&, row](int server) {
      return [&, server, row] {
        const int now = ++atOnce;
        int most = mostAtOnce.load();
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
        }
        std::minstd_rand random(static_cast<unsigned>(server));
        for (int line = 0; line < row.linesPerServer; ++line) {
          if (line % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
          AppendLogFile(kServersLogName, 1, lineOf(server, line));
        }
        --atOnce;
      };
    };
    {
      ServerPool pool(
          row.calls, [](HeldOutput& output) { AppendLogFile(output.fileName, 1, output.text); },
          [] { return false; }, [] {}, row.bounds);
      std::thread offering;
      if (row.offered) {
        offering = std::thread([&] {
          for (int server = 0; server < row.servers; server += 2)
            pool.Offer(Server(server), 2, work(server));
        });
      }
      for (int server = 0; server < row.servers; ++server) {
        const std::string walkLine = "walk meets " + std::to_string(server) + "\n";
        AppendLogFile(kServersLogName, 1, walkLine);
        expected += walkLine;
        pool.Run(Server(server), 2, work(server));
        for (int line = 0; line < row.linesPerServer; ++line) expected += lineOf(server, line);
      }
      if (offering.joinable()) offering.join();
      AppendLogFile(kServersLogName, 1, "walk ends\n");
      expected += "walk ends\n";
      pool.Finish();
      EXPECT_EQ(ThisThreadsHolder(), nullptr);
    }
    EXPECT_EQ(directory.Read("servers.txt"), expected);
    EXPECT_LE(mostAtOnce.load(), row.calls);
    EXPECT_GE(mostAtOnce.load(), 1);
  }
}

// Work offered and never taken runs, and nothing of what it wrote is written out.
TEST(SearchJobServerPool, WorkThatTheWalkNeverTakesIsDropped) {
  TempDir directory;
  CurrentDirectoryScope scope(directory.Path());
  std::atomic<int> ran{0};
  {
    ServerPool pool(
        4, [](HeldOutput& output) { AppendLogFile(output.fileName, 1, output.text); },
        [] { return false; }, [] {});
    for (int server = 0; server < 3; ++server) {
      EXPECT_TRUE(pool.Offer(Server(server), 2, [&ran, server] {
        AppendLogFile(kServersLogName, 1, "offered " + std::to_string(server) + "\n");
        ++ran;
      }));
    }
    // Server 1 met a level deeper than it was offered for is other work.
    pool.Run(Server(1), 3, [] { AppendLogFile(kServersLogName, 1, "walked 1\n"); });
    pool.Run(Server(2), 2, [] { AppendLogFile(kServersLogName, 1, "not run: offered\n"); });
    pool.Finish();
    EXPECT_FALSE(pool.Offer(Server(4), 2, [] {}));
  }
  EXPECT_EQ(directory.Read("servers.txt"), "walked 1\noffered 2\n");
  // Work that had not started when the walk ended never starts.
  EXPECT_GE(ran.load(), 1);
  EXPECT_LE(ran.load(), 3);
}

}  // namespace
