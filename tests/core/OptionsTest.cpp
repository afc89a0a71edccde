// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/LocatorApp.h"
#include "system/CommandLine.h"
#include "support/AppFixture.h"
#include "support/QuietStartupDialog.h"
#include "support/TempDir.h"

namespace {

using App = AppFixture;

// Checks how the application object turns its command line, working directory and platform query
// into the settings of a run. Options are first tested as plain text extraction, then through a
// whole start-up with a quiet dialog that reports what was handed to it. The command line and the
// working directory belong to the process, so scope objects set them and must be in place before
// the application reads them.
TEST(OptionValueTest, ExtractsTheQuotedTextAfterTheFirstOccurrence) {
  const std::string longValue(100'000, 'a');
  // An absent option and an empty value both give an empty string, so a caller cannot tell them
  // apart.
  struct Case {
    const char* name;
    std::string option;
    std::string commandLine;
    std::string expected;
  };
  // The option is searched for as bare text, and the value is whatever lies between the next two
  // quotes. In "/opt/x-d/tollvane" -d "sub" the first -d is inside the path, the next quote is the
  // one that closes the path, and the text up to the following quote is " -d " with its blanks. A
  // missing second quote gives nothing.
  const std::vector<Case> cases = {
      {"quoted value", "-p", R"("tollvane" -p "/opt/q/Suite/Client")", "/opt/q/Suite/Client"},
      {"absent option", "-v", R"("tollvane" -p "/opt")", ""},
      {"empty quotes", "-p", R"("tollvane" -p "")", ""},
      {"no quote after the option", "-v", R"("tollvane" -p "/opt" -v)", ""},
      {"unquoted value takes the next quoted text", "-d", R"("tollvane" -d sub -v "m.ver")", "m.ver"},
      {"stray opening quote without its pair", "-v", R"("tollvane" -v "abc)", ""},
      {"first of two occurrences", "-v", R"("tollvane" -v "a" -v "b")", "a"},
      {"blanks inside the quotes belong to the value", "-v", R"("tollvane" -v "my file.ver")", "my file.ver"},
      {"program path in a folder named x-d", "-d", R"("/opt/x-d/tollvane" -d "sub")", " -d "},
      {"option text inside an earlier value", "-v", R"("tollvane" -p "/home/my-vers/x" -v "m")", " -v "},
      {"nothing between option and quote is required", "-v", R"(-v"abc")", "abc"},
      {"very long value", "-p", "\"tollvane\" -p \"" + longValue + "\"", longValue},
      {"empty command line", "-p", "", ""},
  };
  App fixture;
  for (const Case& row : cases) {
    EXPECT_EQ(fixture.app.GetOptionValue(row.option, row.commandLine), row.expected) << row.name;
  }
  // "my file.ver" has 11 characters, so neither a quote nor a stray blank has come along.
  EXPECT_EQ(fixture.app.GetOptionValue("-v", R"("tollvane" -v "my file.ver")").size(), 11u);
}

TEST(StartupOptionsTest, SettleTheRunsSettings) {
  TempDir current;
  CurrentDirectoryScope inCurrent(current.Path());
  // The system reports the working directory with links resolved, so the expected path has to be
  // resolved as well.
  const std::string cwd = std::filesystem::canonical(current.Path()).string();
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    std::string home;
    std::string refFile;
    std::string marker;
    std::string subDir;
    int logging;
    int autoStart;
  };
  // Without -p the reference file is the bare name root.ref, while the home directory is the full
  // current path. With -p the file name is appended after a separator even if one is there
  // already, hence /opt/q//root.ref. Switches are matched anywhere in the line:
  // /opt/my-setup/tool-ls/tollvane turns on auto-start through "-s" and logging through "-ls". The
  // text "-ls" does not contain "-s", so one does not imply the other.
  const std::vector<Case> cases = {
      {"no options", {"tollvane"}, cwd, "root.ref", "WIN.version", "", 0, 0},
      {"empty -p is as absent", {"tollvane", "-p", ""}, cwd, "root.ref", "WIN.version", "", 0, 0},
      {"every option",
       {"tollvane", "-p", "/opt/q/Suite/Client", "-v", "my file.ver", "-d", "Data", "-ls", "-s"},
       "/opt/q/Suite/Client",
       "/opt/q/Suite/Client/root.ref",
       "my file.ver",
       "Data",
       1,
       1},
      {"order does not matter",
       {"tollvane", "-s", "-d", "Data", "-ls", "-v", "m.ver", "-p", "/srv/a/b"},
       "/srv/a/b",
       "/srv/a/b/root.ref",
       "m.ver",
       "Data",
       1,
       1},
      {"empty -v falls back to the default",
       {"tollvane", "-v", ""},
       cwd,
       "root.ref",
       "WIN.version",
       "",
       0,
       0},
      {"switches inside the program path",
       {"/opt/my-setup/tool-ls/tollvane"},
       cwd,
       "root.ref",
       "WIN.version",
       "",
       1,
       1},
      {"a switch inside a value",
       {"tollvane", "-p", "/home/my-setup/Client"},
       "/home/my-setup/Client",
       "/home/my-setup/Client/root.ref",
       "WIN.version",
       "",
       0,
       1},
      {"a -p value with a trailing separator is kept as given",
       {"tollvane", "-p", "/opt/q/"},
       "/opt/q/",
       "/opt/q//root.ref",
       "WIN.version",
       "",
       0,
       0},
  };
  for (const Case& row : cases) {
    // InitInstance takes no arguments, so the row's command line must be in place before it runs.
    CommandLineScope commandLine(
        platform::JoinCommandLine(static_cast<int>(row.arguments.size()), row.arguments.data()));
    App fixture;
    StartupHandover handover;
    // False is the expected result of a normal start here, not a failure. The factory supplies the
    // quiet dialog, which writes to handover, so handover is declared before it.
    EXPECT_FALSE(fixture.app.InitInstance([&] { return std::make_unique<QuietStartupDialog>(handover); }))
        << row.name;
    EXPECT_EQ(fixture.app.m_strHomeDir, row.home) << row.name;
    EXPECT_EQ(fixture.app.m_strRefFile, row.refFile) << row.name;
    EXPECT_EQ(fixture.app.m_strMarker, row.marker) << row.name;
    EXPECT_EQ(fixture.app.m_strSubDir, row.subDir) << row.name;
    EXPECT_EQ(fixture.app.m_bLogging, row.logging) << row.name;
    EXPECT_EQ(handover.logging, row.logging) << row.name;
    // Start-up hands over auto-start only when it is on; the dialog's own is off.
    EXPECT_EQ(handover.autoStart.value_or(0), row.autoStart) << row.name;
  }
}

TEST(CurrentDirTest, DropsOneTrailingSeparatorAndKeepsLongPaths) {
  App fixture;
  {
    CurrentDirectoryScope atRoot("/");
    // The root directory is nothing but a separator, so dropping it leaves an empty string.
    EXPECT_EQ(fixture.app.GetCurrentDir(), "");
  }
  TempDir temporary;
  std::string deep = "d";
  // The relative part alone has 1 + 10 * 11 + 30 * 12 = 471 characters, so the length guard below
  // holds wherever the temporary directory lies.
  for (int level = 0; level < 40; ++level) deep += "/directory" + std::to_string(level);
  temporary.MakeDirectory(deep);
  const std::string expected = std::filesystem::canonical(temporary / deep).string();
  ASSERT_GT(expected.size(), 259u);
  {
    CurrentDirectoryScope inDeep(expected);
    EXPECT_EQ(fixture.app.GetCurrentDir(), expected);
  }
  temporary.MakeDirectory("gone");
  {
    CurrentDirectoryScope inGone(temporary / "gone");
    // Removing the directory while the process stands in it makes the query for the current
    // directory fail, which must give an empty string.
    ASSERT_EQ(::rmdir((temporary / "gone").c_str()), 0);
    EXPECT_EQ(fixture.app.GetCurrentDir(), "");
  }
}

TEST(PlatformTest, MapsTheVersionQuery) {
  struct Case {
    const char* name;
    bool succeeds;
    uint32_t platformId;
    int expected;
  };
  // Only the two known ids map to 1 and 2; everything else is 0. The failed query still fills in
  // the NT id, which shows that the return value decides before the id is looked at.
  const std::vector<Case> cases = {
      {"another platform", true, platform::VER_PLATFORM_WIN32s, 0},
      {"the 95 line", true, platform::VER_PLATFORM_WIN32_WINDOWS, 1},
      {"the NT line", true, platform::VER_PLATFORM_WIN32_NT, 2},
      {"an unknown id", true, 3, 0},
      {"a failed query", false, platform::VER_PLATFORM_WIN32_NT, 0},
  };
  for (const Case& row : cases) {
    App fixture([row](platform::VersionInfo& info) {
      info.platformId = row.platformId;
      return row.succeeds;
    });
    EXPECT_EQ(fixture.app.GetPlatform(), row.expected) << row.name;
  }
  // Without a replaced query the fixture's default applies, and it counts as the NT line.
  App host;
  EXPECT_EQ(host.app.GetPlatform(), 2);
}

TEST(ApplicationObjectTest, IsReachableWhileItLives) {
  {
    App fixture;
    EXPECT_EQ(AfxGetLocatorApp(), &fixture.app);
    // Before InitInstance runs there is no reference file name and logging is off.
    EXPECT_TRUE(fixture.app.m_strRefFile.empty());
    EXPECT_EQ(fixture.app.m_bLogging, 0);
    fixture.app.SetAcceptedLocation(R"(\\SRV\SHARE)");
    EXPECT_EQ(fixture.app.m_strAccepted, R"(\\SRV\SHARE)");
  }
  // The inner block ends the fixture's life, and the global pointer must be cleared with it
  // instead of being left dangling.
  EXPECT_EQ(AfxGetLocatorApp(), nullptr);
  EXPECT_STREQ(kDefaultMarker, "WIN.version");
}

}  // namespace
