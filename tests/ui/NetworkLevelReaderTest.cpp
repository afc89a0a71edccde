// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "support/FakeNetwork.h"
#include "ui/NetworkLevelReader.h"

namespace {

using namespace std::string_literals;
using platform::NetEntry;

// Every level the reader delivers, kept for the test's thread.
class Deliveries {
 public:
  NetworkLevelReader::Delivery Sink() {
    return [this](NetworkLevelReader::Level level) {
      std::lock_guard lock(mutex_);
      levels_.push_back(std::move(level));
      arrived_.notify_all();
    };
  }

  // The level delivered for id, waiting a bounded time for it.
  std::optional<NetworkLevelReader::Level> Await(uint64_t id) {
    std::unique_lock lock(mutex_);
    const auto found = [&]() -> const NetworkLevelReader::Level* {
      for (const NetworkLevelReader::Level& level : levels_)
        if (level.id == id) return &level;
      return nullptr;
    };
    if (!arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return found() != nullptr; }))
      return std::nullopt;
    return *found();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<NetworkLevelReader::Level> levels_;
};

std::string Describe(const NetEntry& entry) {
  std::string text = std::to_string(entry.scope) + "/" + std::to_string(entry.type) + "/" +
                     std::to_string(entry.displayType) + "/" + std::to_string(entry.usage);
  for (const std::string* field :
       {&entry.localName, &entry.remoteName, &entry.comment, &entry.provider, &entry.backendKey})
    text += " [" + std::to_string(field->size()) + ":" + *field + "]";
  return text;
}

std::vector<std::string> Describe(const std::vector<NetEntry>& entries) {
  std::vector<std::string> described;
  for (const NetEntry& entry : entries) described.push_back(Describe(entry));
  return described;
}

// Names as servers send them: bytes that are no text, control bytes, a NUL inside, none at all,
// and one longer than any batch buffer the search reads with. The key has its own bytes, so that
// handing the entry back as a parent shows whether the key came back whole.
std::vector<NetEntry> AwkwardEntries() {
  const std::vector<std::string> names = {
      "\\\\\xC3\x9C" "BERALL-\xC3\x9F",  // UTF-8
      "\\\\LATIN\xE9\xFF",                   // not UTF-8
      "\\\\TWO\nLINES\x1b[2J\x7f",
      "\\\\BEFORE\0AFTER"s,
      "",
      "\\\\" + std::string(70000, 'L'),
  };
  std::vector<NetEntry> entries;
  for (size_t index = 0; index < names.size(); ++index) {
    NetEntry entry;
    entry.scope = platform::RESOURCE_GLOBALNET + static_cast<uint32_t>(index);
    entry.type = static_cast<uint32_t>(index % 3);
    entry.displayType = platform::RESOURCEDISPLAYTYPE_SERVER + static_cast<uint32_t>(index);
    entry.usage = static_cast<uint32_t>(index % 4);
    entry.localName = index % 2 ? "X:"s : ""s;
    entry.remoteName = names[index];
    entry.comment = "comment\0"s + std::to_string(index) + "\t\xE2\x80\xAE";
    entry.provider = "Provider \xC3\xA9" + std::to_string(index);
    entry.backendKey = "key\0"s + std::to_string(index) + names[index].substr(0, 40);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Entries cross from the backend to the tree, and back to the backend as the parent of the next
// level, with every field as the backend gave it, in order, through a long level whose batches
// end often and sometimes hold nothing.
TEST(NetworkLevelReaderTest, EntriesArriveAndGoBackAsTheBackendGaveThem) {
  std::vector<NetEntry> expected = AwkwardEntries();
  for (int index = 0; index < 3000; ++index) {
    NetEntry entry = FakeNetwork::MakeEntry(platform::RESOURCEDISPLAYTYPE_SHARE,
                                            "\\\\MANY\\S" + std::to_string(index),
                                            platform::RESOURCEUSAGE_CONNECTABLE);
    entry.comment = std::string(static_cast<size_t>(index % 300), 'c');
    expected.push_back(std::move(entry));
  }
  FakeNetwork::Level root;
  for (size_t index = 0; index < expected.size(); ++index) {
    root.reads.push_back(FakeNetwork::Entry(expected[index]));
    if (index % 7 == 6) root.reads.push_back(FakeNetwork::Status(platform::kEndOfBatch));
    if (index % 500 == 499)
      for (int empty = 0; empty < 3; ++empty) root.reads.push_back(FakeNetwork::Status(platform::kEndOfBatch));
  }
  FakeNetwork network;
  network.SetLevel("", root);
  const NetEntry& parent = expected[3];  // the one with a NUL in every string
  const NetEntry child = FakeNetwork::MakeEntry(platform::RESOURCEDISPLAYTYPE_SHARE, "\\\\CHILD\\ONLY");
  network.SetLevel(parent.backendKey, FakeNetwork::Level{{}, {FakeNetwork::Entry(child)}});

  Deliveries deliveries;
  NetworkLevelReader reader(network, deliveries.Sink());
  reader.Read(1, std::nullopt);
  const std::optional<NetworkLevelReader::Level> top = deliveries.Await(1);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->error, platform::ERROR_SUCCESS);
  EXPECT_EQ(Describe(top->entries), Describe(expected));

  ASSERT_GT(top->entries.size(), 3u);
  reader.Read(2, top->entries[3]);
  const std::optional<NetworkLevelReader::Level> below = deliveries.Await(2);
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(Describe(below->entries), Describe(std::vector<NetEntry>{child}));
  const std::vector<NetEntry> opened = network.OpenedParents();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(Describe(opened[1]), Describe(parent));
}

// A level that fails keeps the entries read before the failure, its code, and the provider's
// words when, and only when, the failure says it left some.
TEST(NetworkLevelReaderTest, FailuresKeepTheirEntriesCodeAndWords) {
  const platform::ExtendedError words{1231, "The branch office cannot be reached.", "Net", false};
  platform::ExtendedError unanswered = words;
  unanswered.queryFails = true;
  const NetEntry one = FakeNetwork::MakeEntry(platform::RESOURCEDISPLAYTYPE_SERVER, "\\\\ONE");
  const NetEntry two = FakeNetwork::MakeEntry(platform::RESOURCEDISPLAYTYPE_SERVER, "\\\\TWO");
  const NetEntry never = FakeNetwork::MakeEntry(platform::RESOURCEDISPLAYTYPE_SERVER, "\\\\NEVER");
  std::vector<FakeNetwork::Read> stuck(1100, FakeNetwork::Status(platform::kEndOfBatch));
  stuck.insert(stuck.begin(), FakeNetwork::Entry(one));
  stuck.push_back(FakeNetwork::Entry(never));
  using platform::ERROR_EXTENDED_ERROR;
  struct Case {
    const char* name;
    FakeNetwork::Level level;
    std::vector<NetEntry> entries;
    uint32_t error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"open fails with words",
       {FakeNetwork::Status(ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR, words).status, {}},
       {},
       ERROR_EXTENDED_ERROR,
       words.description},
      {"open fails, its last error names no words",
       {FakeNetwork::Status(platform::ERROR_BAD_NETPATH, platform::ERROR_BAD_NETPATH, words).status, {}},
       {},
       platform::ERROR_BAD_NETPATH,
       ""},
      {"read fails after two entries",
       {{},
        {FakeNetwork::Entry(one), FakeNetwork::Status(platform::kEndOfBatch), FakeNetwork::Entry(two),
         FakeNetwork::Status(ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR, words), FakeNetwork::Entry(never)}},
       {one, two},
       ERROR_EXTENDED_ERROR,
       words.description},
      {"the provider's error query fails",
       {{}, {FakeNetwork::Entry(one), FakeNetwork::Status(ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR, unanswered)}},
       {one},
       ERROR_EXTENDED_ERROR,
       ""},
      {"batches that stay empty end the level", {{}, stuck}, {one}, platform::ERROR_UNEXP_NET_ERR, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FakeNetwork network;
    network.SetLevel("", row.level);
    Deliveries deliveries;
    NetworkLevelReader reader(network, deliveries.Sink());
    reader.Read(7, std::nullopt);
    const std::optional<NetworkLevelReader::Level> level = deliveries.Await(7);
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(Describe(level->entries), Describe(row.entries));
    EXPECT_EQ(level->error, row.error);
    EXPECT_EQ(level->errorText, row.text);
  }
}

}  // namespace
