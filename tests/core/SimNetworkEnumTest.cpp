// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "system/LastError.h"
#include "system/NetworkProvider.h"
#include "network/sim/SimNetwork.h"

namespace {

using platform::CallStatus;
using platform::EnumCursor;
using platform::NetEntry;
using platform::NetworkBackend;

std::unique_ptr<NetworkBackend> Parse(const std::string& text) {
  std::string error;
  auto network = platform::sim::ParseSimNetwork(text, "/nonexistent-base", error);
  EXPECT_NE(network, nullptr) << error;
  return network;
}

// What one enumeration delivers: entry names, "|" for each end of a batch, "." at the end of
// the level, "!RESULT/GLE" for a failing read. Bounded, so that a cursor that never ends fails.
std::string Trace(EnumCursor& cursor) {
  std::string trace;
  NetEntry entry;
  for (int step = 0; step < 1000; ++step) {
    const CallStatus status = cursor.Next(entry);
    if (!trace.empty()) trace += ' ';
    if (status.result == 0) {
      trace += entry.remoteName;
    } else if (status.result == platform::kEndOfBatch) {
      trace += '|';
    } else if (status.result == platform::ERROR_NO_MORE_ITEMS) {
      return trace + '.';
    } else {
      return trace + '!' + std::to_string(status.result) + '/' + std::to_string(status.lastError);
    }
  }
  return trace + "...";
}

std::vector<NetEntry> Children(NetworkBackend& network, const NetEntry* parent) {
  std::unique_ptr<EnumCursor> cursor;
  std::vector<NetEntry> children;
  if (network.OpenEnum(parent, cursor).result != 0) return children;
  NetEntry entry;
  for (int step = 0; step < 100000; ++step) {
    const uint32_t result = cursor->Next(entry).result;
    if (result == platform::kEndOfBatch) continue;
    if (result != 0) break;
    children.push_back(entry);
  }
  return children;
}

NetEntry Child(NetworkBackend& network, const NetEntry* parent, const std::string& name) {
  for (const NetEntry& entry : Children(network, parent)) {
    if (entry.remoteName == name) return entry;
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

TEST(SimNetworkEnumTest, FaultsOfReadingALevel) {
  struct Case {
    const char* keys;
    const char* trace;
  };
  const Case cases[] = {
      {"", "c1 c2 c3 c4 c5 ."},
      {"batch=2", "c1 c2 | c3 c4 | c5 ."},
      {"batch=5", "c1 c2 c3 c4 c5 | ."},
      {"empty-batch=0", "| c1 c2 c3 c4 c5 ."},
      {"empty-batch=2", "c1 c2 | | c3 c4 c5 ."},
      {"empty-batch=5", "c1 c2 c3 c4 c5 | | ."},
      {"empty-batch=6", "c1 c2 c3 c4 c5 ."},
      {"batch=2 empty-batch=2", "c1 c2 | | c3 c4 | c5 ."},
      {"read-fail=0:59", "!59/59"},
      {"read-fail=3:59", "c1 c2 c3 !59/59"},
      {"read-fail=3:234", "c1 c2 c3 !234/234"},
      {"read-fail=3:59:1208", "c1 c2 c3 !59/1208"},
      {"read-fail=5:59", "c1 c2 c3 c4 c5 !59/59"},
      {"read-fail=6:59", "c1 c2 c3 c4 c5 ."},
      {"batch=2 read-fail=2:59", "c1 c2 | !59/59"},
      {"empty-batch=1 read-fail=1:59", "c1 | | !59/59"},
  };
  std::string text;
  for (size_t index = 0; index < std::size(cases); ++index) {
    text += "group G" + std::to_string(index) + " " + cases[index].keys + "\n";
    for (int child = 1; child <= 5; ++child) {
      text += "  file c" + std::to_string(child) + "\n";
      if (child == 2) text += "  share H$ hidden=yes\n";
    }
  }
  auto network = Parse(text);
  ASSERT_NE(network, nullptr);
  const std::vector<NetEntry> groups = Children(*network, nullptr);
  ASSERT_EQ(groups.size(), std::size(cases));
  for (size_t index = 0; index < std::size(cases); ++index) {
    SCOPED_TRACE(cases[index].keys);
    std::unique_ptr<EnumCursor> cursor;
    ASSERT_EQ(network->OpenEnum(&groups[index], cursor).result, 0u);
    EXPECT_EQ(Trace(*cursor), cases[index].trace);
    // A failed read stays failed.
    NetEntry entry;
    if (std::string(cases[index].trace).back() == '9') {
      EXPECT_EQ(cursor->Next(entry).result, 59u);
    }
  }
}

TEST(SimNetworkEnumTest, FaultsOfOpeningALevelAndTheExtendedError) {
  struct Case {
    const char* keys;
    uint32_t result, lastError;
    bool hasExtended;
    platform::ExtendedError extended;
  };
  const Case cases[] = {
      {"open=denied", 5, 5, false, {}},
      {"open=53", 53, 53, false, {}},
      {"open=1222:0", 1222, 0, false, {}},
      {"open=1208 extended=5:\"Access: denied\":Sim", 1208, 1208, true,
       {5, "Access: denied", "Sim", false}},
      {"open=53:1208 extended=fail", 53, 1208, true, {0, "", "", true}},
      {"open=53:1208", 53, 1208, false, {}},
      {"open=53 extended=5:a:b", 53, 53, false, {}},
  };
  std::string text;
  for (size_t index = 0; index < std::size(cases); ++index)
    text += "domain D" + std::to_string(index) + " " + cases[index].keys + "\n  server \\\\X\n";
  auto network = Parse(text);
  ASSERT_NE(network, nullptr);
  const std::vector<NetEntry> domains = Children(*network, nullptr);
  ASSERT_EQ(domains.size(), std::size(cases));
  for (size_t index = 0; index < std::size(cases); ++index) {
    const Case& row = cases[index];
    SCOPED_TRACE(row.keys);
    std::unique_ptr<EnumCursor> cursor;
    const CallStatus status = network->OpenEnum(&domains[index], cursor);
    EXPECT_EQ(status.result, row.result);
    EXPECT_EQ(status.lastError, row.lastError);
    EXPECT_EQ(cursor, nullptr);
    ASSERT_EQ(status.extended.has_value(), row.hasExtended);
    if (!row.hasExtended) continue;
    EXPECT_EQ(status.extended->code, row.extended.code);
    EXPECT_EQ(status.extended->description, row.extended.description);
    EXPECT_EQ(status.extended->provider, row.extended.provider);
    EXPECT_EQ(status.extended->queryFails, row.extended.queryFails);
  }

  // A read failing with the extended error hands it over too.
  auto failing = Parse("root read-fail=0:59:1208 extended=7:gone:Prov\nnetwork N\n");
  ASSERT_NE(failing, nullptr);
  std::unique_ptr<EnumCursor> cursor;
  ASSERT_EQ(failing->OpenEnum(nullptr, cursor).result, 0u);
  NetEntry entry;
  const CallStatus status = cursor->Next(entry);
  EXPECT_EQ(status.result, 59u);
  ASSERT_TRUE(status.extended.has_value());
  EXPECT_EQ(status.extended->description, "gone");
}

TEST(SimNetworkEnumTest, NestedLevelsAreFoundAgainByTheirKeyOnly) {
  auto network = Parse(
      "root batch=1\n"
      "network N\n"
      "  domain WG\n"
      "    server \\\\A\n"
      "      share \\\\A\\S1 comment=first\n"
      "      share \\\\A\\H$ hidden=yes\n"
      "      share \\\\A\\U listed=no\n"
      "    server \\\\DOWN unreachable=yes\n"
      "      share \\\\DOWN\\S\n"
      "network M\n");
  ASSERT_NE(network, nullptr);
  std::unique_ptr<EnumCursor> root;
  ASSERT_EQ(network->OpenEnum(nullptr, root).result, 0u);
  EXPECT_EQ(Trace(*root), "N | M | .");

  const NetEntry top = Child(*network, nullptr, "N");
  const NetEntry workgroup = Child(*network, &top, "WG");
  const NetEntry server = Child(*network, &workgroup, "\\\\A");
  // Only the key identifies the parent: every other field may be anything.
  NetEntry handedBack;
  handedBack.backendKey = server.backendKey;
  handedBack.remoteName = "\\\\SOMETHING-ELSE";
  handedBack.displayType = platform::RESOURCEDISPLAYTYPE_FILE;
  std::unique_ptr<EnumCursor> shares;
  ASSERT_EQ(network->OpenEnum(&handedBack, shares).result, 0u);
  EXPECT_EQ(Trace(*shares), "\\\\A\\S1 \\\\A\\U .");

  for (const char* key : {"", "99", "-1", "1x", " 1", "18446744073709551617", "0x1"}) {
    SCOPED_TRACE(key);
    NetEntry unknown;
    unknown.backendKey = key;
    std::unique_ptr<EnumCursor> cursor;
    EXPECT_EQ(network->OpenEnum(&unknown, cursor).result, platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(cursor, nullptr);
  }

  // Everything under an unreachable server fails as the server does, its shares included.
  const NetEntry down = Child(*network, &workgroup, "\\\\DOWN");
  std::unique_ptr<EnumCursor> cursor;
  EXPECT_EQ(network->OpenEnum(&down, cursor).result, platform::ERROR_BAD_NETPATH);
  EXPECT_EQ(network->OpenEnum(&down, cursor).lastError, platform::ERROR_BAD_NETPATH);
}

TEST(SimNetworkEnumTest, CursorsOutliveTheBackend) {
  auto network = Parse("network N\nnetwork M\n");
  ASSERT_NE(network, nullptr);
  std::unique_ptr<EnumCursor> cursor;
  ASSERT_EQ(network->OpenEnum(nullptr, cursor).result, 0u);
  network.reset();
  EXPECT_EQ(Trace(*cursor), "N M .");
}

// The walk of the search reads the tree through the provider service: the batches, the empty
// batch and the failing read must reach it as the service's own results.
TEST(SimNetworkEnumTest, BatchesReachTheCallerOfTheProviderService) {
  auto network = Parse(
      "root batch=2 empty-batch=4 read-fail=5:59:1208 extended=9:\"It broke\":\"Sim Net\"\n"
      "file a\nfile b\nfile c\nfile d\nfile e\nfile f\n");
  ASSERT_NE(network, nullptr);
  platform::NetworkProvider provider(*network);
  platform::EnumHandle handle = nullptr;
  ASSERT_EQ(provider.OpenEnum(platform::RESOURCE_GLOBALNET, 0, 0, nullptr, &handle), 0u);
  std::string counts;
  uint32_t result = 0;
  for (int call = 0; call < 20 && result == 0; ++call) {
    alignas(8) char buffer[6400];
    uint32_t count = 0xFFFFFFFF;
    uint32_t size = sizeof buffer;
    result = provider.EnumResource(handle, &count, buffer, &size);
    counts += result == 0 ? std::to_string(count) + " " : "rc=" + std::to_string(result);
  }
  EXPECT_EQ(counts, "2 2 0 1 rc=59");
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_EXTENDED_ERROR);
  uint32_t code = 0;
  char description[64] = "";
  char providerName[64] = "";
  ASSERT_EQ(provider.GetLastExtendedError(&code, description, sizeof description, providerName,
                                          sizeof providerName),
            0u);
  EXPECT_EQ(code, 9u);
  EXPECT_STREQ(description, "It broke");
  EXPECT_STREQ(providerName, "Sim Net");
  provider.CloseEnum(handle);
}

TEST(SimNetworkEnumTest, DelayedServerDoesNotHoldUpOtherThreads) {
  auto network = Parse(
      "server \\\\SLOW delay-ms=1500\n"
      "  share \\\\SLOW\\S\n"
      "server \\\\FAST\n"
      "  share \\\\FAST\\S\n");
  ASSERT_NE(network, nullptr);
  const NetEntry slow = Children(*network, nullptr).at(0);
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  std::chrono::steady_clock::duration slowTook{};
  std::thread worker([&] {
    const auto start = std::chrono::steady_clock::now();
    started = true;
    std::unique_ptr<EnumCursor> cursor;
    EXPECT_EQ(network->OpenEnum(&slow, cursor).result, 0u);
    slowTook = std::chrono::steady_clock::now() - start;
    finished = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!started && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Calls for another server keep being answered while the slow one waits.
  int answered = 0;
  const auto watchUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < watchUntil && answered < 100000) {
    platform::ShareBatchNT batch;
    EXPECT_EQ(network->ShareEnumNT(u"\\\\FAST", 0, batch).result, 0u);
    EXPECT_EQ(network->FindFirst("\\\\FAST\\NONE\\x"), platform::ERROR_BAD_NET_NAME);
    ++answered;
  }
  EXPECT_FALSE(finished) << "calls for FAST waited for SLOW's delay";
  EXPECT_GT(answered, 0);
  worker.join();
  EXPECT_GE(slowTook, std::chrono::milliseconds(1500));
}

TEST(SimNetworkEnumTest, ConcurrentWalksSeeTheSameTree) {
  std::string text = "root batch=3\n";
  for (int domain = 0; domain < 20; ++domain) {
    text += "domain D" + std::to_string(domain) + " batch=7\n";
    for (int server = 0; server < 30; ++server) {
      const std::string name = "\\\\S" + std::to_string(domain) + "x" + std::to_string(server);
      text += "  server " + name + "\n    share " + name + "\\data\n";
    }
  }
  auto network = Parse(text);
  ASSERT_NE(network, nullptr);
  auto walk = [&network] {
    size_t count = 0;
    std::vector<NetEntry> pending = Children(*network, nullptr);
    while (!pending.empty() && count < 100000) {
      const NetEntry entry = pending.back();
      pending.pop_back();
      ++count;
      for (NetEntry& child : Children(*network, &entry)) pending.push_back(std::move(child));
    }
    return count;
  };
  std::vector<size_t> counts(4);
  std::vector<std::thread> threads;
  for (size_t& count : counts) threads.emplace_back([&count, &walk] { count = walk(); });
  for (std::thread& thread : threads) thread.join();
  for (size_t count : counts) EXPECT_EQ(count, 20u + 20u * 30u * 2u);
}

}  // namespace
