// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Errors.h"
#include "network/sim/SimNetwork.h"

namespace {

using platform::CallStatus;
using platform::NetworkBackend;

std::unique_ptr<NetworkBackend> Parse(const std::string& text) {
  std::string error;
  auto network = platform::sim::ParseSimNetwork(text, "/nonexistent-base", error);
  EXPECT_NE(network, nullptr) << error;
  return network;
}

std::string Printable(const std::u16string& name) {
  std::string shown;
  for (char16_t unit : name) {
    if (unit >= 0x20 && unit < 0x7F) {
      shown += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
      shown += escaped;
    }
  }
  return shown;
}

// Every call of a listing as the search makes it, resuming while the service answers 234:
// "NAMES =RESULT" per call, with "@HANDLE" for the resume handle of a 234 and "#TOTAL" once.
std::string ListNT(NetworkBackend& network, const std::u16string& server) {
  std::string trace;
  uint32_t resume = 0;
  for (int call = 0; call < 10; ++call) {
    platform::ShareBatchNT batch;
    const CallStatus status = network.ShareEnumNT(server, resume, batch);
    if (!trace.empty()) trace += "; ";
    for (const std::u16string& name : batch.names) trace += Printable(name) + " ";
    trace += "=" + std::to_string(status.result);
    if (status.result != status.lastError) trace += "/" + std::to_string(status.lastError);
    if (call == 0) trace += " #" + std::to_string(batch.totalEntries);
    if (status.result != platform::ERROR_MORE_DATA) return trace;
    trace += "@" + std::to_string(batch.nextResumeHandle);
    resume = batch.nextResumeHandle;
  }
  return trace + "; ...";
}

std::string List9x(NetworkBackend& network, const std::string& server) {
  platform::ShareBatch9x batch;
  const CallStatus status = network.ShareEnum9x(server, batch);
  std::string trace;
  for (const std::string& name : batch.names) trace += name + " ";
  return trace + "=" + std::to_string(status.result) + " of " + std::to_string(batch.available);
}

constexpr const char* kNetwork = R"(
network N
  domain WG
    server \\PLAIN
      share \\PLAIN\ONE
      share \\PLAIN\Quenlit$ hidden=yes
      share \\PLAIN\GHOST listed=no
      file \\PLAIN\NOT-A-SHARE
      share "\\\\PLAIN\\\uD800x\u00e9"
      share \\PLAIN\LAST
        share \\PLAIN\LAST\NESTED
    server \\EMPTY
    server \\BATCHED nt-batch=2
      share \\BATCHED\A
      share \\BATCHED\B
      share \\BATCHED\C
      share \\BATCHED\D
      share \\BATCHED\E
    server \\FAILING nt=53
      share \\FAILING\A
    server \\FAILMID nt-batch=2 nt-fail-after=3:59
      share \\FAILMID\A
      share \\FAILMID\B
      share \\FAILMID\C
      share \\FAILMID\D
    server \\FAILFIRST nt-fail-after=3:64
      share \\FAILFIRST\A
      share \\FAILFIRST\B
      share \\FAILFIRST\C
      share \\FAILFIRST\D
    server \\FAILNONE nt-fail-after=2:64
      share \\FAILNONE\A
      share \\FAILNONE\B
    server \\ENDLESS nt=234
      share \\ENDLESS\A
    server \\DOWN unreachable=yes
      share \\DOWN\A
    server \\OLD 9x=53
      share \\OLD\A
    server \\PARTIAL 9x-more=yes 9x-available=40
      share \\PARTIAL\A
      share \\PARTIAL\B
    server \\COUNTED 9x-available=1
      share \\COUNTED\A
      share \\COUNTED\B
  server \\PLAIN nt=5 9x=5
    share \\PLAIN\SECOND
)";

TEST(SimNetworkShareTest, NTServiceListingsAndFaults) {
  auto network = Parse(kNetwork);
  ASSERT_NE(network, nullptr);
  struct Case {
    std::u16string server;
    const char* trace;
  };
  const Case cases[] = {
      {u"\\\\PLAIN", "ONE Quenlit$ \\uD800x\\u00E9 LAST =0 #4"},
      // Names are found without regard to ASCII case, with or without the backslashes.
      {u"\\\\plain", "ONE Quenlit$ \\uD800x\\u00E9 LAST =0 #4"},
      {u"PLAIN", "ONE Quenlit$ \\uD800x\\u00E9 LAST =0 #4"},
      {u"\\\\EMPTY", "=0 #0"},
      {u"\\\\BATCHED", "A B =234 #5@2; C D =234@4; E =0"},
      {u"\\\\FAILING", "=53 #1"},
      {u"\\\\FAILMID", "A B =234 #4@2; =59"},
      {u"\\\\FAILFIRST", "=64 #4"},
      {u"\\\\FAILNONE", "A B =0 #2"},
      {u"\\\\DOWN", "=53 #0"},
      {u"\\\\NOWHERE", "=53 #0"},
      {u"\\\\", "=53 #0"},
      {u"\\\\PLAIN\\ONE", "=53 #0"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(Printable(row.server));
    EXPECT_EQ(ListNT(*network, row.server), row.trace);
  }
}

TEST(SimNetworkShareTest, NTServiceResumesWhereTheCallerSays) {
  auto network = Parse(kNetwork);
  ASSERT_NE(network, nullptr);
  platform::ShareBatchNT batch;
  EXPECT_EQ(network->ShareEnumNT(u"\\\\BATCHED", 1, batch).result, platform::ERROR_MORE_DATA);
  EXPECT_EQ(batch.names, (std::vector<std::u16string>{u"B", u"C"}));
  EXPECT_EQ(batch.nextResumeHandle, 3u);
  EXPECT_EQ(network->ShareEnumNT(u"\\\\BATCHED", 3, batch).result, 0u);
  EXPECT_EQ(batch.names, (std::vector<std::u16string>{u"D", u"E"}));
  EXPECT_EQ(network->ShareEnumNT(u"\\\\BATCHED", 99, batch).result, 0u);
  EXPECT_TRUE(batch.names.empty());
  EXPECT_EQ(batch.totalEntries, 5u);

  // A server that answers "more data" forever keeps the caller's place rather than moving it.
  EXPECT_EQ(network->ShareEnumNT(u"\\\\ENDLESS", 7, batch).result, platform::ERROR_MORE_DATA);
  EXPECT_TRUE(batch.names.empty());
  EXPECT_EQ(batch.nextResumeHandle, 7u);
}

TEST(SimNetworkShareTest, NinetyFiveLineServiceListingsAndFaults) {
  auto network = Parse(kNetwork);
  ASSERT_NE(network, nullptr);
  struct Case {
    std::string server;
    const char* trace;
  };
  const Case cases[] = {
      {"\\\\PLAIN", "ONE Quenlit$ \xED\xA0\x80x\xC3\xA9 LAST =0 of 4"},
      {"plain", "ONE Quenlit$ \xED\xA0\x80x\xC3\xA9 LAST =0 of 4"},
      {"\\\\EMPTY", "=0 of 0"},
      {"\\\\OLD", "=53 of 0"},
      {"\\\\PARTIAL", "A B =234 of 40"},
      {"\\\\COUNTED", "A B =0 of 1"},
      {"\\\\DOWN", "=53 of 0"},
      {"\\\\NOWHERE", "=53 of 0"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.server);
    EXPECT_EQ(List9x(*network, row.server), row.trace);
  }
}

}  // namespace
