// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "app/Logs.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"

namespace {

TEST(LocationRulesTest, SplitsTheHomeDirectoryOnTheHostSeparator) {
  struct Case {
    std::string home;
    std::string parent;
    std::string leaf;
  };
  const std::vector<Case> cases = {
      {"/apps/Suite/Client", "Suite", "Client"},
      {"/Client", "", "Client"},
      {"relative/Client", "relative", "Client"},
      {"/apps/Client/", "Client", ""},
      {"Client", "", ""},
      {"", "", ""},
      {"/", "", ""},
      {"//x//y", "", "y"},
      {R"(\\HOST\APPS)", "", ""},
  };
  AppFixture fixture;
  for (const Case& row : cases) {
    fixture.app.m_strHomeDir = row.home;
    EXPECT_EQ(fixture.app.GetParentName(), row.parent) << row.home;
    EXPECT_EQ(fixture.app.GetLeafName(), row.leaf) << row.home;
  }
}

TEST(LocationRulesTest, SubDirectoryRuleComparesTheLastComponent) {
  struct Case {
    std::string subDir;
    std::string location;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", R"(\\SRV\SHARE)", R"(\\SRV\SHARE)"},
      {"Data", R"(\\SRV\SHARE)", R"(\\SRV\SHARE\Data)"},
      {"Data", R"(\\SRV\SHARE\Data)", R"(\\SRV\SHARE\Data)"},
      {"Data", R"(\\SRV\SHARE\data)", R"(\\SRV\SHARE\data\Data)"},
      {"Data", R"(\\SRV\SHARE\)", R"(\\SRV\SHARE\\Data)"},
      {"Data", "//SRV/SHARE/Data", "//SRV/SHARE/Data"},
      {"Data", "//SRV/SHARE", R"(//SRV/SHARE\Data)"},
      {"Data", R"(\\SRV\SHARE/Data)", R"(\\SRV\SHARE/Data\Data)"},
      {"Data", "Data", "Data"},
      {"Data", "", R"(\Data)"},
  };
  AppFixture fixture;
  for (const Case& row : cases) {
    fixture.app.m_strSubDir = row.subDir;
    EXPECT_EQ(fixture.app.AppendSubDir(row.location), row.expected) << row.subDir << " " << row.location;
  }
}

TEST(LocationRulesTest, DisplayFormStripsTheNameThenTheSeparators) {
  struct Case {
    std::string subDir;
    std::string location;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Data", R"(\\SRV\SHARE\Data)", R"(\\SRV\SHARE)"},
      {"Data", R"(\\SRV\SHARE\Data\)", R"(\\SRV\SHARE\Data)"},
      {"Data", R"(\\SRV\SHARE\)", R"(\\SRV\SHARE\)"},
      {"Data", R"(\\SRV\Data\x/)", R"(\\SRV\Data\x)"},
      {"", R"(\\SRV\SHARE\\)", R"(\\SRV\SHARE)"},
      {"", R"(\\SRV\SHARE\/)", R"(\\SRV\SHARE\)"},
      {"", R"(\\SRV\SHARE/\)", R"(\\SRV\SHARE)"},
      {"", "", ""},
  };
  AppFixture fixture;
  for (const Case& row : cases) {
    fixture.app.m_strSubDir = row.subDir;
    EXPECT_EQ(fixture.app.StripSubDir(row.location), row.expected) << row.subDir << " " << row.location;
  }
}

TEST(LocationRulesTest, ProofLooksUpTheCheckPathAndLogsIt) {
  struct Case {
    const char* name;
    std::string home;
    std::string subDir;
    std::string marker;
    std::string location;
    std::string checkPath;
  };
  const std::vector<Case> cases = {
      {"plain", "/apps/Suite/Client", "", "WIN.version", R"(\\SRV\SHARE)",
       R"(\\SRV\SHARE\Suite\Client\WIN.version)"},
      {"sub-directory added", "/apps/Suite/Client", "Data", "WIN.version", R"(\\SRV\SHARE)",
       R"(\\SRV\SHARE\Data\Suite\Client\WIN.version)"},
      {"sub-directory already there", "/apps/Suite/Client", "Data", "WIN.version", R"(\\SRV\SHARE\Data)",
       R"(\\SRV\SHARE\Data\Suite\Client\WIN.version)"},
      {"trailing backslash", "/apps/Suite/Client", "", "WIN.version", R"(\\SRV\SHARE\)",
       R"(\\SRV\SHARE\\Suite\Client\WIN.version)"},
      {"home with a trailing separator", "/apps/Client/", "", "WIN.version", R"(\\SRV\S)",
       R"(\\SRV\S\Client\\WIN.version)"},
      {"home without a separator", "Client", "", "m.ver", R"(\\SRV\S)", R"(\\SRV\S\\\m.ver)"},
      {"a check path past 260 bytes is probed whole", "/a/b", "", "WIN.version",
       R"(\\SRV\)" + std::string(300, 'L'), R"(\\SRV\)" + std::string(300, 'L') + R"(\a\b\WIN.version)"},
  };
  for (const Case& row : cases) {
    TempDir current;
    CurrentDirectoryScope inCurrent(current.Path());
    AppFixture fixture;
    fixture.app.m_strHomeDir = row.home;
    fixture.app.m_strSubDir = row.subDir;
    fixture.app.m_strMarker = row.marker;
    fixture.app.m_bLogging = 1;
    EXPECT_EQ(fixture.app.ValidateLocation(row.location), 0) << row.name;
    ASSERT_EQ(fixture.network.Lookups().size(), 1u) << row.name;
    EXPECT_EQ(fixture.network.Lookups()[0], row.checkPath) << row.name;
    EXPECT_EQ(current.Read(kErrorLogName),
              "Checking for the following server location: " + row.checkPath + "\nServer Validation Failed\n")
        << row.name;

    fixture.network.AddFile(row.checkPath);
    EXPECT_EQ(fixture.app.ValidateLocation(row.location), 1) << row.name;
    EXPECT_EQ(current.Read(kErrorLogName),
              "Checking for the following server location: " + row.checkPath +
                  "\nServer Validation Failed\nChecking for the following server location: " + row.checkPath +
                  "\n")
        << row.name;
  }
}

// The network's own lines for ERROR.log name servers and shares as the network gave them, and
// quote what libraries said about them: they are logged by the names' rule, each still one line.
TEST(LocationRulesTest, TheNetworksNoticesAreLoggedEscaped) {
  TempDir current;
  CurrentDirectoryScope inCurrent(current.Path());
  AppFixture fixture;
  fixture.app.m_strHomeDir = "/apps/Suite/Client";
  fixture.app.m_strMarker = "WIN.version";
  fixture.app.m_bLogging = 1;
  fixture.network.AddNotice("\\\\EVIL4\xe2\x80\xae refused the guest\n");
  fixture.network.AddNotice("\\\\D\xe4T\nforged line\n");
  fixture.network.AddNotice("\\\\SRV\nServer Validation Failed refused the connection: ticket of\x1b[2J a\n");
  EXPECT_EQ(fixture.app.ValidateLocation(R"(\\SRV\SHARE)"), 0);
  EXPECT_EQ(current.Read(kErrorLogName),
            "Checking for the following server location: \\\\SRV\\SHARE\\Suite\\Client\\WIN.version\n"
            "\\\\EVIL4\\xe2\\x80\\xae refused the guest\n"
            "\\\\D\\xe4T\\x0aforged line\n"
            "\\\\SRV\\x0aServer Validation Failed refused the connection: ticket of\\x1b[2J a\n"
            "Server Validation Failed\n");
}

// A helper that floods the log is bounded over the run where the lines are written, in the
// order the proofs write them: so many distinct lines and so many bytes, then one line that says
// the rest were left out, and nothing from the network after it. A line already written costs
// nothing.
TEST(LocationRulesTest, TheNetworksNoticesAreBoundedOverTheRun) {
  TempDir current;
  CurrentDirectoryScope inCurrent(current.Path());
  AppFixture fixture;
  fixture.app.m_strHomeDir = "/apps/Suite/Client";
  fixture.app.m_strMarker = "WIN.version";
  fixture.app.m_bLogging = 1;
  const std::string leftOut = "Further lines that the network helpers sent for this log were left out\n";
  const auto line = [](size_t index) { return "notice " + std::to_string(index) + "\n"; };
  size_t sent = 0;
  for (int proof = 0; proof < 4; ++proof) {
    for (size_t index = 0; index < CLocatorApp::kMaximumNoticesPerRun / 2; ++index) {
      fixture.network.AddNotice(line(sent++));
      fixture.network.AddNotice(line(0));
    }
    EXPECT_EQ(fixture.app.ValidateLocation(R"(\\SRV\SHARE)"), 0);
  }
  const std::string log = current.Read(kErrorLogName);
  EXPECT_NE(log.find(line(CLocatorApp::kMaximumNoticesPerRun - 1)), std::string::npos);
  EXPECT_EQ(log.find(line(CLocatorApp::kMaximumNoticesPerRun)), std::string::npos);
  ASSERT_NE(log.find(leftOut), std::string::npos);
  EXPECT_EQ(log.find(leftOut), log.rfind(leftOut));
  EXPECT_EQ(log.find(line(0)), log.rfind(line(0)));
}

// The bytes are bounded too: lines near a log line's length reach that bound first.
TEST(LocationRulesTest, TheNetworksNoticesAreBoundedInBytesOverTheRun) {
  const std::string leftOut = "Further lines that the network helpers sent for this log were left out\n";
  TempDir other;
  CurrentDirectoryScope inOther(other.Path());
  AppFixture bytes;
  bytes.app.m_strHomeDir = "/apps/Suite/Client";
  bytes.app.m_strMarker = "WIN.version";
  bytes.app.m_bLogging = 1;
  const size_t length = 4000;
  for (size_t index = 0; index * length < 2 * CLocatorApp::kMaximumNoticeBytesPerRun; ++index)
    bytes.network.AddNotice(std::to_string(index) + std::string(length - 12, 'x') + "\n");
  EXPECT_EQ(bytes.app.ValidateLocation(R"(\\SRV\SHARE)"), 0);
  const std::string cut = other.Read(kErrorLogName);
  EXPECT_LE(cut.size(), CLocatorApp::kMaximumNoticeBytesPerRun + 1024);
  EXPECT_NE(cut.find(leftOut), std::string::npos);
}

TEST(LocationRulesTest, ProofWithoutLoggingWritesNothing) {
  TempDir current;
  CurrentDirectoryScope inCurrent(current.Path());
  AppFixture fixture;
  fixture.app.m_strHomeDir = "/apps/Suite/Client";
  fixture.app.m_strMarker = "WIN.version";
  fixture.network.AddFile(R"(\\SRV\SHARE\Suite\Client\WIN.version)");
  EXPECT_EQ(fixture.app.ValidateLocation(R"(\\SRV\SHARE)"), 1);
  EXPECT_EQ(fixture.app.ValidateLocation(R"(\\SRV\OTHER)"), 0);
  // An empty location gives a check path with one leading backslash: a host path, not found.
  EXPECT_EQ(fixture.app.ValidateLocation(""), 0);
  EXPECT_EQ(fixture.network.Lookups().size(), 2u);
  EXPECT_FALSE(current.Exists(kErrorLogName));
}

TEST(LocationRulesTest, MarkerWildcardsAndDirectoriesProve) {
  AppFixture fixture;
  fixture.app.m_strHomeDir = "/apps/Suite/Client";
  fixture.network.AddFile(R"(\\SRV\SHARE\Suite\Client\WIN.version)");
  fixture.app.m_strMarker = "*.VERSION";
  EXPECT_EQ(fixture.app.ValidateLocation(R"(\\SRV\SHARE)"), 1);
  fixture.app.m_strMarker = "WIN.versio?";
  EXPECT_EQ(fixture.app.ValidateLocation(R"(\\SRV\SHARE)"), 1);
  fixture.app.m_strMarker = "*.txt";
  EXPECT_EQ(fixture.app.ValidateLocation(R"(\\SRV\SHARE)"), 0);

  // A location that is not a UNC path is a host path, looked up as it stands.
  TempDir host;
  host.MakeDirectory("marker.dir");
  EXPECT_EQ(fixture.app.FileExists(host / "marker.dir"), 1);
  EXPECT_EQ(fixture.app.FileExists(host / "*.dir"), 1);
  EXPECT_EQ(fixture.app.FileExists(host / "missing"), 0);
  EXPECT_EQ(fixture.network.Lookups().size(), 3u);
}

}  // namespace
