// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "network/smb/BrowseRecords.h"

// The browse list comes back from another process over a pipe: a child that dies halfway, or
// writes what no browse wrote, must give no list at all rather than a shorter or a made-up one.
namespace {

using platform::smb::DecodeBrowseRecords;
using platform::smb::DirectoryEntry;
using platform::smb::EncodeBrowseRecords;

bool Same(const std::vector<DirectoryEntry>& first, const std::vector<DirectoryEntry>& second) {
  if (first.size() != second.size()) return false;
  for (size_t index = 0; index < first.size(); ++index)
    if (first[index].type != second[index].type || first[index].name != second[index].name ||
        first[index].comment != second[index].comment)
      return false;
  return true;
}

std::string Number(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

const std::vector<DirectoryEntry> kServers = {
    {2, "ALPHA", "Samba 4.17"}, {2, "BETA", ""}, {1, "TOLLNET", "Gr\xc3\xbc\xc3\x9f" "e"}};

TEST(BrowseRecords, AListReadsBackAsWrittenWithTheBrowsesResult) {
  for (const int result : {0, ENOENT, ETIMEDOUT}) {
    std::vector<DirectoryEntry> read;
    EXPECT_EQ(DecodeBrowseRecords(EncodeBrowseRecords(kServers, result), read), result);
    EXPECT_TRUE(Same(read, kServers));
  }
  std::vector<DirectoryEntry> read{{2, "LEFT", "over"}};
  EXPECT_EQ(DecodeBrowseRecords(EncodeBrowseRecords({}, ENOENT), read), ENOENT);
  EXPECT_TRUE(read.empty());
}

TEST(BrowseRecords, BytesThatAreNoWholeBoundedListGiveNoEntries) {
  const std::string whole = EncodeBrowseRecords(kServers, 0);
  // A child killed at any byte: never the entries before the cut.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::vector<DirectoryEntry> read;
    EXPECT_EQ(DecodeBrowseRecords(whole.substr(0, cut), read), EIO) << cut;
    EXPECT_TRUE(read.empty()) << cut;
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string entry = Number(2) + Number(5) + "ALPHA" + Number(0);
  const Case cases[] = {
      {"bytes after the end record", whole + "x"},
      {"a name longer than a field may be", Number(2) + Number(1025) + std::string(1025, 'A') + Number(0) + Number(0) + Number(0)},
      {"a length past the data", Number(2) + Number(0xFFFFFFFF) + "ALPHA"},
      {"an errno no call returns", entry + Number(0) + Number(70000)},
      {"a negative errno", entry + Number(0) + Number(static_cast<uint32_t>(-1))},
  };
  for (const Case& row : cases) {
    std::vector<DirectoryEntry> read;
    EXPECT_EQ(DecodeBrowseRecords(row.bytes, read), EIO) << row.name;
    EXPECT_TRUE(read.empty()) << row.name;
  }
  std::string tooMany;
  for (size_t index = 0; index <= platform::smb::kMaximumBrowseEntries; ++index) tooMany += entry;
  std::vector<DirectoryEntry> read;
  EXPECT_EQ(DecodeBrowseRecords(tooMany + Number(0) + Number(0), read), EIO);
  EXPECT_TRUE(read.empty());
}

TEST(BrowseRecords, WhatTheChildWritesStaysWithinTheBoundsItIsReadWith) {
  std::vector<DirectoryEntry> entries;
  entries.push_back({2, std::string(platform::smb::kMaximumBrowseField + 1, 'N'), "too long a name"});
  // A comment cut at the bound would end inside the two bytes of "ü": it ends before them.
  entries.push_back({2, "LONG", std::string(platform::smb::kMaximumBrowseField - 1, 'c') + "\xc3\xbc"});
  entries.push_back({0, "END", "a type that would end the list"});
  for (size_t index = 0; index < platform::smb::kMaximumBrowseEntries + 5; ++index)
    entries.push_back({2, "S" + std::to_string(index), std::string(200, 'x')});
  const std::string bytes = EncodeBrowseRecords(entries, 0);
  EXPECT_LE(bytes.size(), platform::smb::kMaximumBrowseBytes);
  std::vector<DirectoryEntry> read;
  ASSERT_EQ(DecodeBrowseRecords(bytes, read), 0);
  ASSERT_GT(read.size(), 1000u);
  EXPECT_EQ(read[0].name, "LONG");
  EXPECT_EQ(read[0].comment, std::string(platform::smb::kMaximumBrowseField - 1, 'c'));
  EXPECT_EQ(read[1].name, "S0");
  // Cut by the size: the last entry that fits, and every one before it in order.
  EXPECT_EQ(read.back().name, "S" + std::to_string(read.size() - 2));
}

// Lists browsed at once arrive in the order they complete, each framed with its URL's place: a
// frame is taken only whole, and one that names no place the program was given, or claims more
// than a list may hold, stops the reading.
TEST(BrowseRecords, ListsBrowsedAtOnceAreTakenWholeInTheOrderTheyCame) {
  using platform::smb::BrowseListRead;
  const std::string servers = EncodeBrowseRecords(kServers, 0);
  const std::string workgroups = EncodeBrowseRecords({{1, "TOLLNET", ""}}, ETIMEDOUT);
  const std::string stream =
      platform::smb::EncodeBrowseList(1, servers) + platform::smb::EncodeBrowseList(0, workgroups);
  // Cut anywhere, the first list is taken only once it is all there, and the second after it.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    std::string bytes = stream.substr(0, cut);
    uint32_t place = 9;
    std::string records;
    std::vector<std::pair<uint32_t, std::string>> taken;
    for (BrowseListRead read; (read = platform::smb::TakeBrowseList(bytes, 2, place, records)) ==
                              BrowseListRead::Taken;)
      taken.emplace_back(place, records);
    const size_t first = 8 + servers.size();
    ASSERT_EQ(taken.size(), cut < first ? 0u : cut < stream.size() ? 1u : 2u) << cut;
    if (!taken.empty()) {
      EXPECT_EQ(taken[0], std::make_pair(1u, servers)) << cut;
    }
    if (taken.size() == 2) {
      EXPECT_EQ(taken[1], std::make_pair(0u, workgroups)) << cut;
    }
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case broken[] = {
      {"a place beyond the URLs given", platform::smb::EncodeBrowseList(2, servers)},
      {"a length beyond a list's bound", Number(0) + Number(platform::smb::kMaximumBrowseBytes + 1)},
  };
  for (const Case& row : broken) {
    std::string bytes = row.bytes;
    uint32_t place = 0;
    std::string records;
    EXPECT_EQ(platform::smb::TakeBrowseList(bytes, 2, place, records), BrowseListRead::Broken) << row.name;
  }
}

}  // namespace
