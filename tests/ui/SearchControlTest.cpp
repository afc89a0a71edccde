// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <sys/resource.h>

#include <algorithm>

#include "BrowserDriver.h"
#include "LocatorFixture.h"
#include "res/DialogTemplates.h"
#include "res/StringTable.h"
#include "ui/clip/AnimateCtrl.h"
#include "ui/FolderBrowserDlg.h"
#include "ui/framework/ResultList.h"

namespace locator_test {
namespace {

// Three servers with a provable share each; SLOW answers every call late, so that a search lasts
// well beyond Stop's one second.
const char* const kOffice =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\ALPHA\n"
    "      share \\\\ALPHA\\DATA dir=alpha/data\n"
    "    server \\\\beta\n"
    "      share \\\\beta\\Quenlith dir=beta/quenlith\n"
    "    server \\\\SLOW delay-ms=400\n"
    "      share \\\\SLOW\\Apps dir=slow/apps\n";

struct State {
  bool stop, ok, cancel, search, browse;
  bool animationShown, animationPlaying;
  int waitCursor;
  bool overrideCursor;
  std::string instructions;
  std::string listLabel;
  std::vector<std::string> list;
  bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& out, const State& state) {
  out << "stop " << state.stop << " ok " << state.ok << " cancel " << state.cancel << " search " << state.search
      << " browse " << state.browse << " animation shown " << state.animationShown << " playing "
      << state.animationPlaying << " wait " << state.waitCursor << " override " << state.overrideCursor
      << " instructions '" << state.instructions << "' list label '" << state.listLabel << "' list [";
  for (const std::string& entry : state.list) out << entry << ";";
  return out << "]";
}

State Capture(CLocatorDlg& dialog) {
  return State{dialog.m_btnStop->isEnabled(),
               dialog.m_btnOK->isEnabled(),
               dialog.m_btnCancel->isEnabled(),
               dialog.m_btnSearch->isEnabled(),
               dialog.m_btnBrowse->isEnabled(),
               !dialog.m_animate->isHidden(),
               dialog.m_animate->IsPlaying(),
               AfxGetLocatorApp()->System().Cursor().Count(),
               QApplication::overrideCursor() != nullptr,
               LabelText(dialog, res::IDC_INSTRUCTIONS),
               LabelText(dialog, res::IDC_LIST_LABEL),
               ListEntries(dialog)};
}

State Searching(const std::string& listLabel) {
  return State{true, false, false, false, false, true, true, 1, true, LoadResourceString(IDS_SEARCHING),
               listLabel, {}};
}

State Idle(std::vector<std::string> list, bool searchEnabled = true) {
  return State{false, true, true, searchEnabled, true, false, false, 0, false, LoadResourceString(IDS_IDLE),
               LoadResourceString(IDS_SEARCH_RESULTS), std::move(list)};
}

bool Ended(CLocatorDlg& dialog) { return dialog.m_btnOK->isEnabled(); }

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

class SearchControlTest : public LocatorFixture {
 protected:
  void SetUp() override {
    LoadNetwork(kOffice);
    PlaceMarker("alpha/data");
    PlaceMarker("beta/quenlith");
    PlaceMarker("slow/apps");
  }

  // The finds of the dialog's last search, sorted as the list sorts them.
  static std::vector<std::string> SortedFinds(CLocatorDlg& dialog, int count) {
    std::vector<std::string> finds(dialog.m_job.m_strResults.begin(), dialog.m_job.m_strResults.begin() + count);
    std::stable_sort(finds.begin(), finds.end(), [](const std::string& left, const std::string& right) {
      return QString::compare(QString::fromStdString(left), QString::fromStdString(right), Qt::CaseInsensitive) < 0;
    });
    return finds;
  }
};

TEST_F(SearchControlTest, AutoStartAsksOnceSearchesAndShowsTheFindsSorted) {
  State atQuestion{};
  desktop.onBox = [&](const ShownBox&) {
    if (currentDialog != nullptr) atQuestion = Capture(*currentDialog);
  };
  State searching{}, afterFirst{}, afterSecond{};
  std::vector<std::string> expectedFirst, expectedSecond;
  bool escapeIgnored = false;
  RunStartup("-s", [&](CLocatorDlg& dialog) {
    searching = Capture(dialog);
    // OK and Cancel are disabled while searching; so are Enter and Escape.
    PressKey(LocationField(dialog), Qt::Key_Escape);
    PressKey(LocationField(dialog), Qt::Key_Return);
    escapeIgnored = dialog.isVisible();
    ASSERT_TRUE(WaitFor([&] { return Ended(dialog); }, 20s));
    afterFirst = Capture(dialog);
    expectedFirst = SortedFinds(dialog, dialog.m_job.m_nCount);
    ASSERT_TRUE(WaitFor([&] { return !dialog.m_job.IsRunning(); }));
    dialog.m_btnSearch->click();
    ASSERT_TRUE(WaitFor([&] { return Ended(dialog); }, 20s));
    afterSecond = Capture(dialog);
    expectedSecond = SortedFinds(dialog, dialog.m_job.m_nCount);
    dialog.m_btnCancel->click();
  });
  ASSERT_EQ(Boxes().size(), 1u) << "the Novell question comes once per run";
  EXPECT_EQ(Boxes()[0].text, "Is this computer on a Novell network?");
  EXPECT_EQ(Boxes()[0].flags, platform::MB_YESNO | platform::MB_DEFBUTTON2 | platform::MB_ICONWARNING);
  // The hand-over of -s, as the dialog shows it when it asks: the list already cleared.
  EXPECT_EQ(atQuestion.instructions, LoadResourceString(IDS_SEARCHING));
  EXPECT_EQ(atQuestion.listLabel, "");
  EXPECT_TRUE(atQuestion.list.empty());
  EXPECT_EQ(searching, Searching(""));
  EXPECT_TRUE(escapeIgnored);
  for (const char* location : {"\\\\ALPHA\\DATA", "\\\\beta\\Quenlith", "\\\\SLOW\\Apps"})
    EXPECT_NE(std::find(expectedFirst.begin(), expectedFirst.end(), location), expectedFirst.end()) << location;
  EXPECT_EQ(afterFirst, Idle(expectedFirst));
  EXPECT_EQ(afterSecond, Idle(expectedSecond));
}

TEST_F(SearchControlTest, NovellYesOffersTheBrowserInsteadOfTheSearch) {
  AnswerNext(platform::IDYES);
  BrowserDriver browser([](FolderBrowserDlg& opened) { PressCancel(opened); });
  State after{};
  std::string field;
  RunStartup("-s -ls", [&](CLocatorDlg& dialog) {
    after = Capture(dialog);
    field = LocationField(dialog)->text().toStdString();
    dialog.m_btnSearch->click();  // disabled for the rest of the run: nothing happens
    dialog.m_btnCancel->click();
  });
  EXPECT_TRUE(browser.Opened());
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].text, "Unable to automatically search the Novell Network: \nYou may 'Browse' to find the server");
  EXPECT_EQ(Boxes()[1].flags, platform::MB_OK | platform::MB_ICONWARNING);
  EXPECT_EQ(after, Idle({}, false));
  EXPECT_EQ(field, "");
  EXPECT_NE(ErrorLog().find("Browsing returns: \n"), std::string::npos) << ErrorLog();
  EXPECT_FALSE(RefFileExists());
}

TEST_F(SearchControlTest, StopReturnsToIdleAndTheStoppedSearchEndsWithNoMatches) {
  State afterStop{}, afterEnd{};
  bool paintedDuringSleep = false;
  RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.m_btnSearch->click();
    ASSERT_EQ(Capture(dialog), Searching("The current server location is:"));
    // Halfway through Stop's second the window is still alive: its animation moves on.
    const int frameAtStop = dialog.m_animate->CurrentFrame();
    QTimer::singleShot(600, &dialog, [&] {
      paintedDuringSleep = dialog.m_btnStop->isEnabled() && dialog.m_animate->CurrentFrame() != frameAtStop;
    });
    dialog.m_btnStop->click();
    afterStop = Capture(dialog);
    ASSERT_TRUE(WaitFor([&] { return dialog.m_btnSearch->isEnabled(); }, 20s));
    afterEnd = Capture(dialog);
    dialog.m_btnCancel->click();
  });
  EXPECT_TRUE(paintedDuringSleep);
  // Idle at once, but no second search until the stopped one has ended.
  EXPECT_EQ(afterStop, Idle({}, false));
  EXPECT_EQ(afterEnd, Idle({"No Matches Found"}));
}

TEST_F(SearchControlTest, EndMessageDuringStopsSecondWaitsForItsEnd) {
  // Without the slow server the search ends within Stop's second.
  LoadNetwork(
      "network \"Simulated Network\"\n"
      "  domain WORKGROUP\n"
      "    server \\\\ALPHA\n"
      "      share \\\\ALPHA\\DATA dir=alpha/data\n");
  bool stillSearchingInTheSecond = false;
  State afterStop{};
  RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.m_btnSearch->click();
    QTimer::singleShot(600, &dialog, [&] {
      stillSearchingInTheSecond = dialog.m_btnStop->isEnabled() && dialog.m_listResults->GetCount() == 0;
    });
    dialog.m_btnStop->click();
    afterStop = Capture(dialog);
    dialog.m_btnCancel->click();
  });
  EXPECT_TRUE(stillSearchingInTheSecond);
  // Handled once the second is over: Idle, the list refilled, the cursor count at zero. Whether
  // the worker saw the stop request first decides which entries the list shows.
  EXPECT_FALSE(afterStop.list.empty());
  afterStop.list.clear();
  EXPECT_EQ(afterStop, Idle({}));
}

// A new search waits for the last one's worker to end. The wait is the main dialog's own thread
// waiting, so the window must go on painting and running its timers meanwhile, and the thread
// must sleep until the end comes instead of waking every millisecond to look. The wait is met
// here with the slow search still walking (in the program it is only the moment between the end
// message and the worker's return): OnSearch is what pressing Search calls.
TEST_F(SearchControlTest, ANewSearchWaitsForTheLastWorkerWhileTheWindowLives) {
  int ticks = 0;
  int paints = 0;
  long wakeUps = -1;
  bool waited = false;
  bool restarted = false;
  std::chrono::milliseconds waitedFor{0};
  RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.m_btnSearch->click();
    ASSERT_TRUE(dialog.m_job.IsRunning());
    PaintCounter counter;
    dialog.installEventFilter(&counter);
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++ticks;
      dialog.update();
    });
    timer.start();
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    const auto start = std::chrono::steady_clock::now();
    dialog.OnSearch();
    waitedFor = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    timer.stop();
    dialog.removeEventFilter(&counter);
    paints = counter.paints;
    wakeUps = after.ru_nvcsw - before.ru_nvcsw;
    waited = waitedFor >= 200ms;
    // The last worker had ended: the job took the new search.
    restarted = dialog.m_job.IsRunning();
    // The first search's end, held during the wait, has come; the second's brings Idle again.
    ASSERT_TRUE(WaitFor([&] { return !dialog.m_job.IsRunning() && Ended(dialog); }, 20s));
    dialog.m_btnCancel->click();
  });
  ASSERT_TRUE(waited) << "the slow search ended before the wait began: nothing was shown";
  EXPECT_TRUE(restarted);
  EXPECT_GT(ticks, 0) << "no timer ran in " << waitedFor.count() << " ms of waiting";
  EXPECT_GT(paints, 0);
  // Asleep between the window's own events (its timer, the animation, the job's messages), not
  // waking once a millisecond to look at the job.
  EXPECT_LT(wakeUps, waitedFor.count() / 5) << "over " << waitedFor.count() << " ms";
}

// The window goes on taking events while a new search waits for the last worker, its closing
// among them: a window closed meanwhile starts no search.
TEST_F(SearchControlTest, AWindowClosedWhileANewSearchWaitsStartsNoSearch) {
  int cursorAfter = -1;
  const int endCode = RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.m_btnSearch->click();
    ASSERT_TRUE(dialog.m_job.IsRunning());
    QTimer::singleShot(100, &dialog, [&] { dialog.close(); });
    dialog.OnSearch();
    cursorAfter = Cursor().Count();
  });
  EXPECT_EQ(endCode, platform::IDCANCEL);
  // The first search's count stays until its end; a second search would have kept its own.
  EXPECT_EQ(cursorAfter, 1);
}

TEST_F(SearchControlTest, TypedTextIsReplacedBySearchButSurvivesItsEnd) {
  std::string atSearch, atEnd;
  RunStartup("", [&](CLocatorDlg& dialog) {
    Type(LocationField(dialog), "typed before");
    dialog.m_btnSearch->click();
    atSearch = LocationField(dialog)->text().toStdString();
    LocationField(dialog)->clear();
    Type(LocationField(dialog), "typed during");
    ASSERT_TRUE(WaitFor([&] { return Ended(dialog); }, 20s));
    atEnd = LocationField(dialog)->text().toStdString();
    dialog.m_btnCancel->click();
  });
  EXPECT_EQ(atSearch, "");
  EXPECT_EQ(atEnd, "typed during");
}

TEST_F(SearchControlTest, MessagesInIdle) {
  struct Row {
    const char* name;
    platform::WParam code;
    platform::LParam value;
    std::vector<std::string> list;
  };
  const Row rows[] = {
      {"a find is ignored", static_cast<platform::WParam>(JOB_FOUND), 0, {"No Current Server Directory"}},
      {"an unknown code is ignored", 7, 3, {"No Current Server Directory"}},
      {"an end refills the list and leaves the cursor at zero", static_cast<platform::WParam>(JOB_ABORTED), 5,
       {"No Current Server Directory", "No Current Server Directory"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> list;
    int waitCursor = -1;
    RunStartup("", [&](CLocatorDlg& dialog) {
      Type(LocationField(dialog), "typed");
      platform::PostMessage(dialog.GetSafeHwnd(), platform::WM_USER, row.code, row.value);
      WaitFor([&] { return dialog.m_listResults->GetCount() != 1; }, 300ms);
      list = ListEntries(dialog);
      waitCursor = Cursor().Count();
      dialog.m_btnCancel->click();
    });
    EXPECT_EQ(list, row.list);
    EXPECT_EQ(waitCursor, 0);
  }
}

TEST_F(SearchControlTest, AtMostTwoHundredFindsAreShown) {
  std::string network = "network \"Simulated Network\"\n  domain WORKGROUP\n";
  for (int server = 0; server < 205; ++server) {
    const std::string name = "S" + std::to_string(server);
    network += "    server \\\\" + name + "\n      share \\\\" + name + "\\DATA dir=many/" + name + "\n";
    PlaceMarker("many/" + name);
  }
  LoadNetwork(network);
  std::vector<std::string> list;
  RunStartup("-s", [&](CLocatorDlg& dialog) {
    ASSERT_TRUE(WaitFor([&] { return Ended(dialog); }, 60s));
    list = ListEntries(dialog);
    dialog.m_btnCancel->click();
  });
  EXPECT_EQ(list.size(), 200u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const std::string& left, const std::string& right) {
    return QString::compare(QString::fromStdString(left), QString::fromStdString(right), Qt::CaseInsensitive) < 0;
  }));
}

TEST_F(SearchControlTest, ClosingTheWindowDuringASearchEndsTheRunSafely) {
  WriteRefFile("\\\\ALPHA\\DATA");
  const auto started = std::chrono::steady_clock::now();
  const int end = RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.m_btnSearch->click();
    ASSERT_TRUE(dialog.m_job.IsRunning());
    dialog.close();
  });
  // The dialog, its job and the worker are gone when start-up returns; the worker's last call
  // is one delayed answer of SLOW.
  EXPECT_EQ(end, platform::IDCANCEL);
  EXPECT_EQ(currentDialog, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(RefFile(), "\\\\ALPHA\\DATA");
}

}  // namespace
}  // namespace locator_test
