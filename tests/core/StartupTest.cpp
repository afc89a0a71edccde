// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/Logs.h"
#include "system/MessageBox.h"
#include "res/StringTable.h"
#include "support/AppFixture.h"
#include "support/QuietStartupDialog.h"
#include "support/TempDir.h"

namespace {

// As the OK handler does: the location is stored before the dialog ends, also on Cancel the
// user may have typed one.
std::unique_ptr<StartupDialog> EndingDialog(StartupHandover& handover, int endCode, std::string accept) {
  return std::make_unique<QuietStartupDialog>(handover, endCode, [endCode, accept] {
    if (!accept.empty() && endCode == platform::IDOK) AfxGetLocatorApp()->SetAcceptedLocation(accept);
  });
}

constexpr const char* kCheckPath = R"(\\SRV\SHARE\Data\Suite\Client\WIN.version)";
constexpr const char* kChecking = "Checking for the following server location: ";

TEST(StartupTest, HandsTheDialogItsStartValuesAndWritesOnOk) {
  using Text = std::optional<std::string>;
  struct Case {
    const char* name;
    std::vector<std::string> options;
    Text refFile;  // content of root.ref before the run; none: no file
    int endCode;
    std::string accept;
    StartupHandover expected;
    std::string errorLog;
    Text refFileAfter;
  };
  const std::string idle = LoadResourceString(IDS_IDLE);
  const std::string searching = LoadResourceString(IDS_SEARCHING);
  const std::string label = LoadResourceString(IDS_LOCATION_LABEL);
  const std::string listLabel = "The current server location is:";
  const std::string invalid = "The current server directory is invalid";
  const std::vector<Case> cases = {
      {"no root.ref",
       {"-ls"},
       std::nullopt,
       platform::IDCANCEL,
       "",
       {2, 1, std::nullopt, idle, label, listLabel, "No Current Server Directory", std::nullopt, std::nullopt,
        1},
       "",
       std::nullopt},
      {"proven current location",
       {"-d", "Data", "-ls"},
       R"(\\SRV\SHARE\Data)",
       platform::IDCANCEL,
       "",
       {2, 1, std::nullopt, idle, label, listLabel, R"(\\SRV\SHARE)", R"(\\SRV\SHARE)", std::nullopt, 1},
       std::string(kChecking) + kCheckPath + "\n",
       R"(\\SRV\SHARE\Data)"},
      {"unproven current location",
       {"-ls"},
       "\\\\SRV\\OTHER\\\r\nsecond",
       platform::IDCANCEL,
       "",
       {2, 1, std::nullopt, idle, label, listLabel, R"(Invalid Directory: \\SRV\OTHER)", std::nullopt,
        invalid, 1},
       std::string(kChecking) + R"(\\SRV\OTHER\\Suite\Client\WIN.version)" + "\nServer Validation Failed\n",
       "\\\\SRV\\OTHER\\\r\nsecond"},
      {"-s reads and proves nothing",
       {"-ls", "-s"},
       R"(\\SRV\SHARE\Data)",
       platform::IDCANCEL,
       "",
       {2, 1, 1, searching, label, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1},
       "",
       R"(\\SRV\SHARE\Data)"},
      {"OK writes the accepted location with the sub-directory",
       {"-d", "Data", "-ls", "-s"},
       R"(\\OLD\X)",
       platform::IDOK,
       R"(\\NEW\S)",
       {2, 1, 1, searching, label, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1},
       "Writing file: HOME/root.ref\nFile closed\n",
       R"(\\NEW\S\Data)"},
      {"without -ls no log is made",
       {"-d", "Data"},
       R"(\\SRV\SHARE\Data)",
       platform::IDOK,
       R"(\\SRV\SHARE\Data)",
       {2, 0, std::nullopt, idle, label, listLabel, R"(\\SRV\SHARE)", R"(\\SRV\SHARE)", std::nullopt, 1},
       "",
       R"(\\SRV\SHARE\Data)"},
      {"Cancel leaves root.ref as it was",
       {"-ls"},
       "old bytes\n",
       platform::IDCANCEL,
       R"(\\TYPED\S)",
       {2, 1, std::nullopt, idle, label, listLabel, "Invalid Directory: old bytes", std::nullopt, invalid, 1},
       std::string(kChecking) + R"(old bytes\Suite\Client\WIN.version)" + "\nServer Validation Failed\n",
       "old bytes\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir current;
    CurrentDirectoryScope inCurrent(current.Path());
    // A relative home directory: the options are found by substring search, so a temporary
    // directory's random name could otherwise hold "-s" or "-d" itself.
    TempDir& root = current;
    root.MakeDirectory("Suite/Client");
    const std::string home = "Suite/Client";
    if (row.refFile) root.Write("Suite/Client/root.ref", *row.refFile);
    std::vector<const char*> arguments = {"/usr/bin/tollvane", "-p", home.c_str()};
    for (const std::string& option : row.options) arguments.push_back(option.c_str());
    CommandLineScope commandLine(
        platform::JoinCommandLine(static_cast<int>(arguments.size()), arguments.data()));

    AppFixture fixture;
    fixture.network.AddFile(kCheckPath);
    StartupHandover handover;
    EXPECT_FALSE(fixture.app.InitInstance(
        [&] { return EndingDialog(handover, row.endCode, row.accept); }));

    EXPECT_EQ(handover.platform, row.expected.platform);
    EXPECT_EQ(handover.logging, row.expected.logging);
    EXPECT_EQ(handover.autoStart, row.expected.autoStart);
    EXPECT_EQ(handover.instructions, row.expected.instructions);
    EXPECT_EQ(handover.locationLabel, row.expected.locationLabel);
    EXPECT_EQ(handover.listLabel, row.expected.listLabel);
    EXPECT_EQ(handover.firstResult, row.expected.firstResult);
    EXPECT_EQ(handover.location, row.expected.location);
    EXPECT_EQ(handover.status, row.expected.status);
    EXPECT_EQ(handover.modalRuns, 1);

    std::string errorLog = row.errorLog;
    if (const size_t at = errorLog.find("HOME"); at != std::string::npos) errorLog.replace(at, 4, home);
    EXPECT_EQ(current.Read(kErrorLogName), errorLog);
    if (errorLog.empty()) {
      EXPECT_FALSE(current.Exists(kErrorLogName));
    }
    EXPECT_FALSE(current.Exists(kServersLogName));
    EXPECT_EQ(root.Exists("Suite/Client/root.ref"), row.refFileAfter.has_value());
    if (row.refFileAfter) {
      EXPECT_EQ(root.Read("Suite/Client/root.ref"), *row.refFileAfter);
    }
    if (std::find(row.options.begin(), row.options.end(), "-s") != row.options.end()) {
      EXPECT_TRUE(fixture.network.Lookups().empty());
    }
  }
}

TEST(StartupTest, NoDialogMeansNothingIsReadOrWritten) {
  TempDir current;
  CurrentDirectoryScope inCurrent(current.Path());
  current.Write("root.ref", R"(\\SRV\SHARE)");
  CommandLineScope commandLine(R"("tollvane" -ls)");
  AppFixture fixture;
  EXPECT_FALSE(fixture.app.InitInstance([] { return std::unique_ptr<StartupDialog>(); }));
  EXPECT_FALSE(fixture.app.InitInstance(nullptr));
  EXPECT_TRUE(fixture.network.Lookups().empty());
  EXPECT_FALSE(current.Exists(kErrorLogName));
  EXPECT_EQ(current.Read("root.ref"), R"(\\SRV\SHARE)");
}

// The texts of the boxes that start-up showed.
std::vector<std::string> BoxTexts(const RecordingDesktop& desktop) {
  std::vector<std::string> texts;
  for (const RecordingDesktop::Box& box : desktop.Boxes()) texts.push_back(box.text);
  return texts;
}

TEST(StartupTest, AFailedWriteIsReportedAndStartUpStillEnds) {
  TempDir current;
  CurrentDirectoryScope inCurrent(current.Path());
  current.MakeDirectory("Suite/Client/root.ref");  // a directory in the file's place cannot be replaced
  const std::string home = "Suite/Client";
  CommandLineScope commandLine("\"tollvane\" -s -p \"" + home + "\"");
  AppFixture fixture;
  StartupHandover handover;
  EXPECT_FALSE(fixture.app.InitInstance(
      [&] { return EndingDialog(handover, platform::IDOK, R"(\\SRV\S)"); }));
  EXPECT_EQ(BoxTexts(fixture.desktop), std::vector<std::string>{
                       "Unable to write root.ref file. Check the permissions on the directory: " + home});
}

// A home directory with a double quote cannot be carried whole by the joined command line (its
// value would end at the quote and name another directory): start-up refuses it, with a box and a
// log line, and writes root.ref nowhere, whatever the dialog would have accepted. The refused
// argument is shown with its control bytes escaped, so that it can neither end the log's line nor
// rewrite what a terminal shows.
TEST(StartupTest, AnArgumentWithADoubleQuoteIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::string home;
    std::string cutAt;  // where the value cut at the quote would put root.ref
    std::string shown;
  };
  const Case cases[] = {
      {"a quote", "a\"b/Suite/Client", "a", "a\"b/Suite/Client"},
      {"a quote and control bytes", "c\"d\n\x1b[2J\r\x7f/Suite/Client", "c",
       "c\"d\\x0a\\x1b[2J\\x0d\\x7f/Suite/Client"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir current;
    CurrentDirectoryScope inCurrent(current.Path());
    current.MakeDirectory(row.home);
    current.MakeDirectory(row.cutAt);
    const std::vector<const char*> arguments = {"/usr/bin/tollvane", "-ls", "-p", row.home.c_str()};
    CommandLineScope commandLine(static_cast<int>(arguments.size()), arguments.data());
    AppFixture fixture;
    StartupHandover handover;
    EXPECT_FALSE(fixture.app.InitInstance(
        [&] { return EndingDialog(handover, platform::IDOK, R"(\\SRV\S)"); }));
    EXPECT_EQ(handover.modalRuns, 0);
    EXPECT_FALSE(current.Exists(row.cutAt + "/root.ref"));
    EXPECT_FALSE(current.Exists(row.home + "/root.ref"));
    EXPECT_FALSE(current.Exists("root.ref"));
    ASSERT_EQ(BoxTexts(fixture.desktop).size(), 1u);
    EXPECT_NE(BoxTexts(fixture.desktop)[0].find("argument " + row.shown + " holds"), std::string::npos)
        << BoxTexts(fixture.desktop)[0];
    EXPECT_EQ(current.Read(kErrorLogName),
              "Command line refused: an argument holds a double quote: " + row.shown + "\n");
    EXPECT_TRUE(fixture.network.Lookups().empty());
  }
}

// Only a value that an option takes is cut at its double quote; a stray argument that no option
// reads may hold one, and the run goes on as without it.
TEST(StartupTest, ADoubleQuoteIsRefusedOnlyInAValueThatAnOptionTakes) {
  struct Case {
    const char* name;
    std::vector<const char*> arguments;  // after the program's path and -ls
    std::string refused;                 // the argument named, or empty: the run goes on
    std::string marker;
  };
  const std::vector<Case> cases = {
      {"a stray argument", {"note\"x"}, "", "WIN.version"},
      {"a stray argument before the options", {"note\"x", "-v", "m.ver"}, "", "m.ver"},
      {"a stray argument after a value", {"-v", "m.ver", "a\"b\"c"}, "", "m.ver"},
      {"a quote given with the option itself", {"-v\"m\"x", "note\"x"}, "", "m"},
      {"the value of -v", {"-v", "m\"x.ver"}, "m\"x.ver", ""},
      {"the value of -d", {"-d", "Da\"ta"}, "Da\"ta", ""},
      {"an option whose value follows later", {"-d", "-s", "note\"x"}, "note\"x", ""},
      {"an option text inside the argument", {"my-dir\"x"}, "my-dir\"x", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir current;
    CurrentDirectoryScope inCurrent(current.Path());
    current.MakeDirectory("Suite/Client");
    std::vector<const char*> arguments = {"/usr/bin/tollvane", "-ls", "-p", "Suite/Client"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    CommandLineScope commandLine(static_cast<int>(arguments.size()), arguments.data());
    AppFixture fixture;
    StartupHandover handover;
    EXPECT_FALSE(fixture.app.InitInstance(
        [&] { return EndingDialog(handover, platform::IDCANCEL, ""); }));
    if (row.refused.empty()) {
      EXPECT_EQ(handover.modalRuns, 1);
      EXPECT_TRUE(BoxTexts(fixture.desktop).empty());
      EXPECT_EQ(fixture.app.m_strHomeDir, "Suite/Client");
      EXPECT_EQ(fixture.app.m_strMarker, row.marker);
      EXPECT_EQ(current.Read(kErrorLogName).find("Command line refused"), std::string::npos);
    } else {
      EXPECT_EQ(handover.modalRuns, 0);
      ASSERT_EQ(BoxTexts(fixture.desktop).size(), 1u);
      EXPECT_NE(BoxTexts(fixture.desktop)[0].find(row.refused), std::string::npos) << BoxTexts(fixture.desktop)[0];
      EXPECT_EQ(current.Read(kErrorLogName),
                "Command line refused: an argument holds a double quote: " + row.refused + "\n");
    }
  }
}

}  // namespace
