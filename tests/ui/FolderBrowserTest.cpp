// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BrowserDriver.h"
#include "network/remote/RemoteBackend.h"
#include "platform/Errors.h"
#include "system/Shell.h"
#include "system/System.h"
#include "network/sim/SimNetwork.h"
#include "support/TempDir.h"
#include "ui/FolderBrowserDlg.h"

namespace {

using namespace std::chrono_literals;

// Far larger than the first batch buffer.
const std::string kLongComment(20000, 'c');

// Each branch provides one situation: WIDE an entry too large for a batch, BETA a refusal, SLOW a
// delay of 600 ms, and EMPTY a server without shares. BRANCH and EMPTYNET fail with a sentence of
// their own after extended=, while FAR fails with a bare code. The tests look items up by text
// across the whole tree, so a new entry should not reuse an existing name.
const std::string kNetwork =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\WIDE\n"
    "      share \\\\WIDE\\BIG comment=" + kLongComment + "\n"
    "      share \\\\WIDE\\NEXT\n"
    "    server \\\\BETA open=denied\n"
    "    server \\\\SLOW delay-ms=600\n"
    "      share \\\\SLOW\\PUB\n"
    "    server \\\\EMPTY\n"
    "  domain BRANCH open=1208 extended=1231:\"The network location cannot be reached.\":Net\n"
    "  domain FAR open=53\n"
    "  domain EMPTYNET open=1208 extended=6118:\"NetBIOS browsing found no workgroup: no browse "
    "master answered (SMB1 is off on most networks); WS-Discovery: no device answered within "
    "2000 ms; DNS-SD: avahi-daemon could not be reached\":Net\n";

class FolderBrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto backend = platform::sim::ParseSimNetwork(kNetwork, directory.Path(), error);
    ASSERT_NE(backend, nullptr) << error;
    system = std::make_unique<platform::System>(std::move(backend));
    browser = std::make_unique<FolderBrowserDlg>(system->Network(), "Select the Quenlith server:",
                                                 platform::BIF_EDITBOX);
    browser->show();
  }

  // Returns as soon as the server is expanded, usually before its shares have arrived, so callers
  // must wait for what they need. Null when the server itself was not found.
  QTreeWidgetItem* Open(const QString& server) {
    QTreeWidgetItem* item =
        OpenPath(*browser, {"Network", "Simulated Network", "WORKGROUP", server});
    if (item != nullptr) item->setExpanded(true);
    return item;
  }

  TempDir directory;
  std::unique_ptr<platform::System> system;
  // Declared last so that it is destroyed first: it works on the provider that belongs to system.
  std::unique_ptr<FolderBrowserDlg> browser;
};

// A level that cannot be read shows why in words, the provider's when it gave any, as a note that
// the arrow keys reach (so that a screen reader reads it) but that cannot be chosen.
TEST_F(FolderBrowserTest, FailedLevelsShowWhy) {
  struct Case {
    QStringList path;
    const char* note;
  };
  // BETA and FAR give only a code, so the browser words the reason itself after "Cannot be read:".
  // BRANCH brings its own sentence, which is shown unchanged.
  const Case cases[] = {
      {{"Network", "Simulated Network", "WORKGROUP", "BETA"}, "Cannot be read: access was denied"},
      {{"Network", "Simulated Network", "BRANCH"}, "The network location cannot be reached."},
      {{"Network", "Simulated Network", "FAR"}, "Cannot be read: the network path was not found"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    QTreeWidgetItem* container = OpenPath(*browser, row.path);
    ASSERT_NE(container, nullptr);
    container->setExpanded(true);
    // Waits for the text as well as the count, because a level still being read also has exactly
    // one child, the "Reading..." placeholder.
    ASSERT_TRUE(WaitUntil([&] {
      return container->childCount() == 1 && container->child(0)->text(0) == row.note;
    }));
    QTreeWidgetItem* note = container->child(0);
    EXPECT_FALSE(note->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(note->toolTip(0).startsWith(row.note));
    // The note can become the current item although it is not selectable. OK must then do nothing:
    // the window stays open and no choice is recorded.
    TreeOf(*browser)->setCurrentItem(note);
    PressOk(*browser);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_FALSE(browser->Chosen().has_value());
  }
}

// The one explanation of an empty network is a long sentence: it wraps within the tree's width,
// whole, and the tooltip holds it too.
TEST_F(FolderBrowserTest, LongExplanationWrapsWhole) {
  QTreeWidgetItem* container = OpenPath(*browser, {"Network", "Simulated Network", "EMPTYNET"});
  ASSERT_NE(container, nullptr);
  container->setExpanded(true);
  ASSERT_TRUE(WaitUntil([&] {
    return container->childCount() == 1 && container->child(0)->text(0).startsWith("NetBIOS");
  }));
  QTreeWidget* tree = TreeOf(*browser);
  QTreeWidgetItem* note = container->child(0);
  const QString text = note->text(0);
  EXPECT_TRUE(text.endsWith("could not be reached"));
  EXPECT_TRUE(note->toolTip(0).startsWith(text));
  // The condition is never true, so this simply processes events for 50 ms and lets the tree lay
  // out its rows before they are measured.
  WaitUntil([] { return false; }, std::chrono::milliseconds(50));
  const QRect shown = tree->visualItemRect(note);
  const QFontMetrics metrics(tree->font());
  // Guards the test itself: if the sentence fitted on one line, the checks below would pass
  // without any wrapping.
  ASSERT_GT(metrics.horizontalAdvance(text), tree->viewport()->width());
  EXPECT_LE(shown.right(), tree->viewport()->width());
  // As many lines as the sentence needs at that width.
  const QRect needed = metrics.boundingRect(QRect(0, 0, shown.width() - 2 * metrics.averageCharWidth(), 10000),
                                            Qt::TextWordWrap, text);
  // The needed height was measured two average characters narrower than the row, to allow for the
  // item's margins. The height of 10000 given there is just ample room for all lines.
  EXPECT_GE(shown.height(), needed.height());
}

// An entry that does not fit the batch buffer is read into a larger one, and the level goes on.
TEST_F(FolderBrowserTest, EntryLargerThanABatchIsReadWhole) {
  QTreeWidgetItem* wide = Open("WIDE");
  ASSERT_NE(wide, nullptr);
  // NEXT follows BIG in the description, so its arrival shows that reading continued after the
  // oversized entry.
  ASSERT_NE(WaitForItem(TreeOf(*browser), "NEXT"), nullptr);
  // Exactly two also means that the placeholder is gone and that BIG was not added a second time
  // when it was read again.
  ASSERT_EQ(wide->childCount(), 2);
  EXPECT_EQ(wide->child(0)->text(0), "BIG");
  // The tooltip carries the share's comment, so comparing all 20000 characters shows that nothing
  // was cut off.
  EXPECT_EQ(wide->child(0)->toolTip(0), QString::fromStdString(kLongComment));
}

TEST_F(FolderBrowserTest, ContainerWithoutChildrenLosesItsIndicator) {
  QTreeWidgetItem* empty = Open("EMPTY");
  ASSERT_NE(empty, nullptr);
  // An empty level adds no item to wait for, so the end of the reading is recognised by the busy
  // bar disappearing.
  ASSERT_TRUE(WaitUntil([&] { return !BusyOf(*browser)->isVisible(); }));
  EXPECT_EQ(empty->childCount(), 0);
  // With this policy the expand arrow vanishes when there are no children, so the user is not
  // offered an empty level again.
  EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// A slow server is read on the reader's thread: the window keeps handling events meanwhile.
TEST_F(FolderBrowserTest, SlowLevelShowsBusyWithoutFreezingTheWindow) {
  QTreeWidgetItem* slow = OpenPath(*browser, {"Network", "Simulated Network", "WORKGROUP", "SLOW"});
  ASSERT_NE(slow, nullptr);
  const auto start = std::chrono::steady_clock::now();
  slow->setExpanded(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(BusyOf(*browser)->isVisible());
  ASSERT_EQ(slow->childCount(), 1);
  EXPECT_EQ(slow->child(0)->text(0), "Reading...");

  bool timerRan = false;
  // Gone with this test, even one that fails before the timer runs: it writes to the test's own.
  QObject timerScope;
  QTimer::singleShot(10, &timerScope, [&] { timerRan = true; });
  ASSERT_TRUE(WaitUntil([&] { return timerRan; }, 300ms));
  EXPECT_TRUE(BusyOf(*browser)->isVisible());

  ASSERT_NE(WaitForItem(TreeOf(*browser), "PUB"), nullptr);
  EXPECT_FALSE(BusyOf(*browser)->isVisible());
}

TEST_F(FolderBrowserTest, DestroyedWhileALevelIsReadStopsWithinOneCall) {
  QTreeWidgetItem* slow = OpenPath(*browser, {"Network", "Simulated Network", "WORKGROUP", "SLOW"});
  ASSERT_NE(slow, nullptr);
  slow->setExpanded(true);
  // Makes sure that a read really is under way, or destroying the browser would prove nothing.
  ASSERT_TRUE(BusyOf(*browser)->isVisible());
  const auto start = std::chrono::steady_clock::now();
  browser.reset();
  // Destruction may wait for the call in progress, here about 600 ms. The 3 s leave room for a
  // slow machine but still catch a wait that does not end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // A delivery queued before the end must find nothing to touch.
  WaitUntil([] { return false; }, 100ms);
}

// Every item of a fully opened tree: its depth, what it shows, its tooltip, whether it offers
// children and what choosing it yields.
std::string DumpTree(FolderBrowserDlg& browser) {
  std::string dump;
  std::function<void(QTreeWidgetItem*, int)> visit = [&](QTreeWidgetItem* item, int depth) {
    TreeOf(browser)->setCurrentItem(item);
    dump += std::string(static_cast<size_t>(depth) * 2, ' ') + item->text(0).toStdString() + " | " +
            item->toolTip(0).toStdString() + " | " +
            std::to_string(static_cast<int>(item->childIndicatorPolicy())) + "\n";
    for (int index = 0; index < item->childCount(); ++index) visit(item->child(index), depth + 1);
  };
  for (int index = 0; index < TreeOf(browser)->topLevelItemCount(); ++index)
    visit(TreeOf(browser)->topLevelItem(index), 0);
  return dump;
}

// Opens every container, level by level, until no level is still being read; false when the
// tree did not settle in time.
bool OpenEverything(FolderBrowserDlg& browser) {
  for (int round = 0; round < 20; ++round) {
    if (!WaitUntil([&] { return !BusyOf(browser)->isVisible(); }, std::chrono::seconds(20))) return false;
    bool opened = false;
    std::function<void(QTreeWidgetItem*)> open = [&](QTreeWidgetItem* item) {
      if (item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator && !item->isExpanded()) {
        item->setExpanded(true);
        opened = true;
      }
      for (int index = 0; index < item->childCount(); ++index) open(item->child(index));
    };
    for (int index = 0; index < TreeOf(browser)->topLevelItemCount(); ++index)
      open(TreeOf(browser)->topLevelItem(index));
    if (!opened) return true;
  }
  return false;
}

// The dialog's process reads the network through its helper: the tree it shows from there, with
// names that are no plain ASCII, control bytes, a long comment and a level of many batches, is
// the tree that the same network shows read in the process itself.
TEST(FolderBrowserOverHelperTest, TreeReadThroughTheHelperIsTheTreeReadInProcess) {
  TempDir directory;
  std::string network =
      "network \"Simulated Network\"\n"
      "  domain \"WORK\\xC3\\x9CGROUP\"\n"
      "    server \"\\\\\\\\\\xC3\\x9C" "BER\" comment=\"caf\\xC3\\xA9 \\x1b[2J\\x7f\"\n"
      "      share \"\\\\\\\\\\xC3\\x9C" "BER\\\\two\\nlines\" comment=" + std::string(20000, 'c') + "\n"
      "      share \"\\\\\\\\\\xC3\\x9C" "BER\\\\LATIN\\xE9\\xFF\"\n"
      "    server \\\\MANY\n";
  for (int index = 0; index < 600; ++index)
    network += "      share \\\\MANY\\S" + std::to_string(index) + " comment=" +
               std::string(static_cast<size_t>(index % 97), 'x') + "\n";
  network += "    server \\\\EMPTY\n  domain FAR open=53\n";
  directory.Write("network.txt", network);

  std::string error;
  auto inProcess = platform::sim::ParseSimNetwork(network, directory.Path(), error);
  ASSERT_NE(inProcess, nullptr) << error;
  FolderBrowserDlg local(*inProcess, "Select the Quenlith server:", platform::BIF_EDITBOX);
  local.show();
  ASSERT_TRUE(OpenEverything(local));
  const std::string expected = DumpTree(local);
  // The network above, all of it: the odd server's shares and the many shares are shown.
  ASSERT_NE(expected.find("two\\x0alines"), std::string::npos) << expected;
  ASSERT_NE(expected.find("S599"), std::string::npos);

  // Read by the helper when it starts, which may be after the backend is made.
  ::setenv("TOLLVANE_FAKE_HELPER_NETWORK", (directory / "network.txt").c_str(), 1);
  struct Unset {
    ~Unset() { ::unsetenv("TOLLVANE_FAKE_HELPER_NETWORK"); }
  } unset;
  platform::remote::RemoteOptions options;
  options.helperProgram = TOLLVANE_FAKE_HELPER;
  platform::remote::RemoteBackend helper(options);
  ASSERT_EQ(helper.InitializationError(), "");
  FolderBrowserDlg remote(helper, "Select the Quenlith server:", platform::BIF_EDITBOX);
  remote.show();
  ASSERT_TRUE(OpenEverything(remote));
  EXPECT_EQ(DumpTree(remote), expected);
}

TEST(FolderBrowserRules, WhatEachKindShowsAndYields) {
  struct Case {
    uint32_t displayType;
    const char* remoteName;
    platform::ItemKind kind;
    const char* shown;
    const char* path;
  };
  const Case cases[] = {
      {platform::RESOURCEDISPLAYTYPE_NETWORK, "Simulated Network", platform::ItemKind::Provider,
       "Simulated Network", ""},
      {platform::RESOURCEDISPLAYTYPE_DOMAIN, "WORKGROUP", platform::ItemKind::Domain, "WORKGROUP",
       ""},
      {platform::RESOURCEDISPLAYTYPE_SERVER, "\\\\ALPHA", platform::ItemKind::Server, "ALPHA", ""},
      // Read as every UNC path is read: the shown name is the part that the path gives the item.
      {platform::RESOURCEDISPLAYTYPE_SERVER, "\\\\ALPHA\\", platform::ItemKind::Server, "ALPHA", ""},
      {platform::RESOURCEDISPLAYTYPE_SHARE, "\\\\ALPHA/DATA", platform::ItemKind::Share, "DATA",
       "\\\\ALPHA/DATA"},
      {platform::RESOURCEDISPLAYTYPE_SHARE, "\\\\ALPHA\\DATA\\below", platform::ItemKind::Share,
       "below", "\\\\ALPHA\\DATA\\below"},
      {platform::RESOURCEDISPLAYTYPE_SHARE, "\\\\ALPHA\\DATA", platform::ItemKind::Share, "DATA",
       "\\\\ALPHA\\DATA"},
      {platform::RESOURCEDISPLAYTYPE_SHAREADMIN, "\\\\ALPHA\\C$", platform::ItemKind::Share, "C$",
       "\\\\ALPHA\\C$"},
      // A share whose name is not \\SERVER\SHARE has no path to give, and shows its name whole.
      {platform::RESOURCEDISPLAYTYPE_SHARE, "DATA", platform::ItemKind::Share, "DATA", ""},
      {platform::RESOURCEDISPLAYTYPE_SHARE, "\\\\\\DATA", platform::ItemKind::Share,
       "\\\\\\DATA", ""},
      {platform::RESOURCEDISPLAYTYPE_SHARE, "\\\\ALPHA\\", platform::ItemKind::Share,
       "\\\\ALPHA\\", ""},
      {platform::RESOURCEDISPLAYTYPE_GROUP, "Group", platform::ItemKind::Other, "Group", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.remoteName);
    platform::NetEntry entry;
    entry.displayType = row.displayType;
    entry.remoteName = row.remoteName;
    EXPECT_EQ(FolderBrowserDlg::KindOf(entry), row.kind);
    EXPECT_EQ(FolderBrowserDlg::DisplayNameOf(entry), row.shown);
    EXPECT_EQ(FolderBrowserDlg::PathOf(entry), row.path);
  }
}

}  // namespace
