// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/HostFileFind.h"
#include "platform/Wildcard.h"
#include "platform/Errors.h"
#include "system/FileFind.h"
#include "support/FakeNetwork.h"
#include "support/FilePermissions.h"
#include "support/TempDir.h"

namespace {

TEST(WildcardMatchTest, MatchesLikeThePlatform) {
  struct Case {
    std::string pattern;
    std::string name;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"WIN.version", "WIN.version", true},
      {"win.VERSION", "WIN.version", true},
      {"WIN.version", "WIN.versio", false},
      {"*", "", true},
      {"*", ".", true},
      {"*.version", "WIN.version", true},
      {"*.version", "version", false},
      {"W?N.*", "WIN.version", true},
      {"?", "", false},
      {"??", "..", true},
      {"*a*b*c", "xaxbxc", true},
      {"*a*b*c", "xaxbxcx", false},
      {"a**b", "ab", true},
      {"*.*", "README", true},
      {"*x", std::string(200, 'a') + "x", true},
      {"*a*a*a*a*b", std::string(300, 'a'), false},
      {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
      {"\xc3\xa9", "\xc3\x89", false},  // case folding is ASCII only
  };
  for (const Case& row : cases)
    EXPECT_EQ(platform::WildcardMatch(row.pattern, row.name), row.expected)
        << row.pattern << " ~ " << row.name;
}

TEST(HostFileFindTest, FindsEntriesByNameAndPattern) {
  TempDir root;
  root.Write("share/Suite/Client/WIN.version", "");
  root.Write("share/Case/Exact", "");
  root.Write("share/Case/exact", "");
  root.Write("share/plain/file.txt", "");
  root.MakeDirectory("share/Suite/Client/Folder.version");
  root.MakeDirectory("share/empty");
  ASSERT_EQ(::symlink("nowhere", (root / "share/dangling").c_str()), 0);
  struct Case {
    std::string path;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"share/Suite/Client/WIN.version", platform::ERROR_SUCCESS},
      {"share/Suite/Client/win.VERSION", platform::ERROR_SUCCESS},
      {"share/Suite/Client/*.version", platform::ERROR_SUCCESS},
      {"share/Suite/Client/Folder.version", platform::ERROR_SUCCESS},
      {"share/Suite/Client/WIN.ver?ion", platform::ERROR_SUCCESS},
      {"share/Suite/Client/*.txt", platform::ERROR_FILE_NOT_FOUND},
      {"share/Suite/Client/missing", platform::ERROR_FILE_NOT_FOUND},
      {"share/Case/Exact", platform::ERROR_SUCCESS},
      {"share/Case/exact", platform::ERROR_SUCCESS},
      {"share/empty/*", platform::ERROR_SUCCESS},
      {"share/empty/?", platform::ERROR_SUCCESS},
      {"share/empty/x*", platform::ERROR_FILE_NOT_FOUND},
      {"share/dangling", platform::ERROR_SUCCESS},
      {"share/missing/WIN.version", platform::ERROR_PATH_NOT_FOUND},
      {"share/missing/*", platform::ERROR_PATH_NOT_FOUND},
      {"share/plain/file.txt/WIN.version", platform::ERROR_PATH_NOT_FOUND},
      {"share/Suite/Client/", platform::ERROR_FILE_NOT_FOUND},
  };
  for (const Case& row : cases)
    EXPECT_EQ(platform::FindFirstHostFile(root / row.path), row.expected) << row.path;
  EXPECT_EQ(platform::FindFirstHostFile(""), platform::ERROR_PATH_NOT_FOUND);

  CurrentDirectoryScope inRoot(root / "share/plain");
  EXPECT_EQ(platform::FindFirstHostFile("file.txt"), platform::ERROR_SUCCESS);
  EXPECT_EQ(platform::FindFirstHostFile("*.TXT"), platform::ERROR_SUCCESS);
}

TEST(HostFileFindTest, UnreadableDirectoryIsAccessDenied) {
  TempDir root;
  root.Write("closed/WIN.version", "");
  ASSERT_EQ(::chmod((root / "closed").c_str(), 0), 0);
  FilePermissionScope asUser;
  EXPECT_EQ(platform::FindFirstHostFile(root / "closed/WIN.version"), platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::FindFirstHostFile(root / "closed/*"), platform::ERROR_ACCESS_DENIED);
}

TEST(HostFileFindTest, LargeDirectoryIsScannedToTheEnd) {
  TempDir root;
  root.MakeDirectory("big");
  constexpr int kEntries = 20'000;
  for (int index = 0; index < kEntries; ++index) {
    const std::string path = root / ("big/entry" + std::to_string(index));
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
  }
  EXPECT_EQ(platform::FindFirstHostFile(root / "big/ENTRY19999"), platform::ERROR_SUCCESS);
  EXPECT_EQ(platform::FindFirstHostFile(root / "big/*1234?"), platform::ERROR_SUCCESS);
  EXPECT_EQ(platform::FindFirstHostFile(root / "big/*.version"), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::FindFirstHostFile(root / "big/WIN.version"), platform::ERROR_FILE_NOT_FOUND);
}

TEST(FileFinderTest, SendsUncPathsToTheNetworkAndTheRestToTheHost) {
  FakeNetwork network;
  network.AddFile(R"(\\SRV\SHARE\WIN.version)");
  platform::FileFinder finder(network);
  TempDir root;
  root.Write("local", "");

  EXPECT_EQ(finder.FindFirst(R"(\\SRV\SHARE\WIN.version)"), platform::ERROR_SUCCESS);
  EXPECT_EQ(finder.FindFirst(R"(\\SRV\SHARE\*.VERSION)"), platform::ERROR_SUCCESS);
  EXPECT_EQ(finder.FindFirst(R"(\\SRV\OTHER\WIN.version)"), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(finder.FindFirst(root / "local"), platform::ERROR_SUCCESS);
  EXPECT_NE(finder.FindFirst(R"(\SRV\SHARE\WIN.version)"), platform::ERROR_SUCCESS);
  EXPECT_EQ(network.Lookups(),
            (std::vector<std::string>{R"(\\SRV\SHARE\WIN.version)", R"(\\SRV\SHARE\*.VERSION)",
                                      R"(\\SRV\OTHER\WIN.version)"}));
}

}  // namespace
