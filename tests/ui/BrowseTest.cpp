// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidget>
#include <memory>

#include "BrowserDriver.h"
#include "app/LocatorApp.h"
#include "system/Shell.h"
#include "system/System.h"
#include "network/sim/SimNetwork.h"
#include "support/QuietStartupDialog.h"
#include "support/TempDir.h"
#include "ui/FolderBrowserDlg.h"
#include "support/RecordingDesktop.h"
#include "ui/QtDesktop.h"

namespace {

// Drives the application's network browsing from the call to BrowseIntoDialog to its result,
// against a simulated network described in text. A test first calls Load, which builds a fresh
// system and application, then browses while a BrowserDriver, or in one test a replacement
// handler, plays the user. The outcome is checked in three places that must agree: the returned
// string, the location handed to the main dialog, and the text in ERROR.log. The fixture's
// temporary directory is shared by the network's share folders and the log.
const char* const kOffice =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\ALPHA comment=\"file server\"\n"
    "      share \\\\ALPHA\\DATA dir=alpha/data\n"
    "      share \\\\ALPHA\\Quenlith dir=alpha/quenlith\n"
    "    server \\\\BETA open=denied\n";

class BrowseTest : public testing::Test {
 protected:
  void Load(const std::string& network, int logging = 1) {
    app.reset();
    system.reset();
    std::string error;
    auto backend = platform::sim::ParseSimNetwork(network, directory.Path(), error);
    ASSERT_NE(backend, nullptr) << error;
    system = std::make_unique<platform::System>(std::move(backend), desktop);
    app = std::make_unique<CLocatorApp>(*system);
    app->m_bLogging = logging;
  }

  // Browses with the given steps playing the user; the dialog's location afterwards.
  std::string Browse(BrowserDriver::Steps steps) {
    // The driver has to exist before browsing starts: the steps run from its timer while
    // BrowseIntoDialog is still waiting for the browser to close.
    BrowserDriver driver(std::move(steps));
    const std::string result = app->BrowseIntoDialog(dialog);
    opened = driver.Opened();
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(result, handover.location);
    EXPECT_EQ(handover.locationWrites, 1);
    return result;
  }

  std::string ErrorLog() const { return directory.Read("ERROR.log"); }

  TempDir directory;
  CurrentDirectoryScope inDirectory{directory.Path()};
  QtDesktop qtDesktop;
  RecordingDesktop desktop{&qtDesktop};
  std::unique_ptr<platform::System> system;
  std::unique_ptr<CLocatorApp> app;
  // The main dialog as browsing sees it: only the location field matters.
  StartupHandover handover;
  QuietStartupDialog dialog{handover};
  bool opened = false;
};

// These are the texts shown in the tree, not network names: the server \\ALPHA appears as ALPHA.
// OpenPath searches for them one level at a time.
const QStringList kToAlpha{"Network", "Simulated Network", "WORKGROUP", "ALPHA"};

TEST_F(BrowseTest, ChoosingShareGivesItsPathAndLogsBothLines) {
  Load(kOffice);
  const std::string result = Browse([](FolderBrowserDlg& browser) {
    QTreeWidgetItem* share = OpenPath(browser, kToAlpha + QStringList{"DATA"});
    ASSERT_NE(share, nullptr);
    TreeOf(browser)->setCurrentItem(share);
    // Selecting an item puts its shown name, not its full path, into the edit box.
    EXPECT_EQ(EditOf(browser)->text(), "DATA");
    PressOk(browser);
  });
  EXPECT_EQ(result, "\\\\ALPHA\\DATA");
  // The first message ends without a line feed, so the second follows on the same line; the
  // expected string pins that exact layout.
  EXPECT_EQ(ErrorLog(),
            "SHGetPathFromIDList returns: \\\\ALPHA\\DATABrowsing returns: \\\\ALPHA\\DATA\n");
}

// A share name from the network with a line feed in it cannot start a line of its own in the log.
TEST_F(BrowseTest, ControlBytesOfAChosenNameAreLoggedEscaped) {
  // Once the compiler has read the literal, the description holds a quoted name with doubled
  // backslashes and a backslash followed by n. The parser turns that into \\ALPHA\two, a real line
  // feed, then lines.
  Load("network \"Simulated Network\"\n  domain WORKGROUP\n    server \\\\ALPHA\n"
       "      share \"\\\\\\\\ALPHA\\\\two\\nlines\" dir=alpha/data\n");
  const std::string result = Browse([](FolderBrowserDlg& browser) {
    // The tree shows the line feed escaped; the choice still holds the byte.
    QTreeWidgetItem* share = OpenPath(browser, kToAlpha + QStringList{"two\\x0alines"});
    ASSERT_NE(share, nullptr);
    TreeOf(browser)->setCurrentItem(share);
    PressOk(browser);
  });
  // Only the log is escaped; the result keeps the raw line feed, because it has to name the share
  // exactly.
  EXPECT_EQ(result, "\\\\ALPHA\\two\nlines");
  EXPECT_EQ(ErrorLog(), "SHGetPathFromIDList returns: \\\\ALPHA\\two\\x0alinesBrowsing returns: "
                        "\\\\ALPHA\\two\\x0alines\n");
}

TEST_F(BrowseTest, ChoosingComputerGivesTwoBackslashesAndItsName) {
  Load(kOffice);
  const std::string result = Browse([](FolderBrowserDlg& browser) {
    QTreeWidgetItem* server = OpenPath(browser, kToAlpha);
    ASSERT_NE(server, nullptr);
    TreeOf(browser)->setCurrentItem(server);
    PressOk(browser);
  });
  EXPECT_EQ(result, "\\\\ALPHA");
  // A computer has no file system path, so the path message is absent and the result is its shown
  // name with two backslashes in front.
  EXPECT_EQ(ErrorLog(), "Browsing returns: \\\\ALPHA\n");
}

TEST_F(BrowseTest, CancelEmptiesTheLocationField) {
  Load(kOffice);
  const std::string result = Browse([](FolderBrowserDlg& browser) { PressCancel(browser); });
  // Without this check, a browser that never opened would also give an empty result and pass as a
  // cancel.
  EXPECT_TRUE(opened);
  EXPECT_EQ(result, "");
  EXPECT_EQ(ErrorLog(), "Browsing returns: \n");
}

TEST_F(BrowseTest, LoggingOffWritesNothing) {
  Load(kOffice, 0);
  const std::string result = Browse([](FolderBrowserDlg& browser) {
    QTreeWidgetItem* share = OpenPath(browser, kToAlpha + QStringList{"Quenlith"});
    ASSERT_NE(share, nullptr);
    TreeOf(browser)->setCurrentItem(share);
    PressOk(browser);
  });
  EXPECT_EQ(result, "\\\\ALPHA\\Quenlith");
  // With logging off the file must not even be created, which an empty log text alone would not
  // show.
  EXPECT_FALSE(directory.Exists("ERROR.log"));
}

TEST_F(BrowseTest, RootThatCannotBeOpenedShowsNoBrowser) {
  // The quiet pass comes first because both passes share one directory: a log left by the logging
  // pass would spoil the check for an empty one.
  for (const int logging : {0, 1}) {
    SCOPED_TRACE(logging);
    Load(std::string("root open=denied\n") + kOffice, logging);
    BrowserDriver driver([](FolderBrowserDlg& browser) { PressCancel(browser); },
                         std::chrono::milliseconds(300));
    EXPECT_EQ(app->BrowseIntoDialog(dialog), "");
    // Opened() only proves something once the full 300 ms have passed. The driver notices its
    // deadline in a timer tick, so events must be processed here until it does.
    WaitUntil([&] { return driver.TimedOut(); });
    EXPECT_FALSE(driver.Opened());
    EXPECT_EQ(handover.location, "");
    EXPECT_EQ(ErrorLog(), logging ? "\nSHGetSpecialFolderLocation returned ERROR\n" : "");
  }
}

// A share whose path does not fit the path buffer yields no path, so the result is made from its
// display name; the log shows no path line.
TEST_F(BrowseTest, ShareWithAPathTooLongForTheBufferGivesItsName) {
  Load(kOffice);
  const platform::BrowsedItem share{platform::ItemKind::Share, "LONG",
                                    "\\\\ALPHA\\" + std::string(300, 'x')};
  desktop.AnswerBrowses([&](const platform::FolderBrowserRequest&) { return std::optional(share); });
  EXPECT_EQ(app->BrowseIntoDialog(dialog), "\\\\LONG");
  EXPECT_EQ(handover.location, "\\\\LONG");
  EXPECT_EQ(ErrorLog(), "Browsing returns: \\\\LONG\n");
}

// What the user types into the edit box decides, whether or not it names a shown item.
TEST_F(BrowseTest, TypedNames) {
  struct Case {
    const char* typed;
    const char* selects;  // the tree item that typing selects, or null
    const char* result;
  };
  const Case cases[] = {
      {"data", "DATA", "\\\\ALPHA\\DATA"},
      {"\\\\alpha\\quenlith", "Quenlith", "\\\\ALPHA\\Quenlith"},
      {"alpha", "ALPHA", "\\\\ALPHA"},
      {"GAMMA", nullptr, "\\\\GAMMA"},
      {"\\\\GAMMA\\Q", nullptr, "\\\\GAMMA\\Q"},
      {"smb://GAMMA/Q%24/", nullptr, "\\\\GAMMA\\Q$"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.typed);
    Load(kOffice);
    handover.locationWrites = 0;
    const std::string result = Browse([&](FolderBrowserDlg& browser) {
      ASSERT_NE(OpenPath(browser, kToAlpha + QStringList{"DATA"}), nullptr);
      TreeOf(browser)->setCurrentItem(TreeOf(browser)->topLevelItem(0));
      EditOf(browser)->clear();
      TypeInto(EditOf(browser), row.typed);
      EXPECT_EQ(EditOf(browser)->text(), row.typed);
      if (row.selects != nullptr) EXPECT_EQ(TreeOf(browser)->currentItem()->text(0), row.selects);
      else EXPECT_EQ(TreeOf(browser)->currentItem()->text(0), "Network");
      PressOk(browser);
    });
    EXPECT_EQ(result, row.result);
  }
}

}  // namespace
