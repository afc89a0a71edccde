// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LocatorFixture.h"
#include "network/remote/RemoteBackend.h"
#include "res/DialogTemplates.h"

// The dialog closed while the search waits for a network helper that never answers, or for one
// that has not said hello yet: the close ends the search's call or the helper's start at once,
// no call of the search starts after it, and no helper outlives the program's backend.
namespace locator_test {
namespace {

bool Gone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

std::vector<pid_t> ProcessIds(const std::string& lines) {
  std::vector<pid_t> processes;
  std::istringstream in(lines);
  for (pid_t process = 0; in >> process;) processes.push_back(process);
  return processes;
}

class HelperLifetimeTest : public LocatorFixture {
 protected:
  void SetUp() override {
    directory.Write("network.txt", R"(network "Simulated Network"
  domain OFFICE
    server \\FILES
      share \\FILES\hang dir=hang
      share \\FILES\Quenlith dir=quenlith
)");
    std::filesystem::create_directories(directory / "hang");
    PlaceMarker("quenlith");
    ::setenv("TOLLVANE_FAKE_HELPER_NETWORK", (directory / "network.txt").c_str(), 1);
    platform::remote::RemoteOptions options;
    options.helperProgram = TOLLVANE_FAKE_HELPER;
    options.searchHelpers = 2;
    options.callBound = CallBound();
    auto network = std::make_unique<platform::remote::RemoteBackend>(options);
    ASSERT_EQ(network->InitializationError(), "");
    // The dialog's helper starts in the background; its first call waits for it.
    network->FindFirst("\\\\FILES\\hang");
    backend_ = network.get();
    UseNetwork(std::move(network));
  }
  void TearDown() override {
    ::unsetenv("TOLLVANE_FAKE_HELPER_NETWORK");
    ::unsetenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO");
  }

  // Far beyond the test's own deadline: only the close can end a stuck call in time.
  virtual std::chrono::milliseconds CallBound() const { return std::chrono::minutes(5); }

  platform::remote::RemoteBackend* backend_ = nullptr;
};

// A dialog whose own helper stops answering takes the helper for hung after a short bound.
class DialogHelperTest : public HelperLifetimeTest {
 protected:
  std::chrono::milliseconds CallBound() const override { return 1500ms; }
};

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

TEST_F(HelperLifetimeTest, ClosingDuringASearchEndsItsHelpersCall) {
  std::vector<pid_t> helpers;
  bool stuck = false;
  testing::internal::CaptureStderr();
  RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.m_btnSearch->click();
    stuck = WaitFor([&] { return directory.Exists("network.txt.hanging"); }, 20s);
    helpers = backend_->HelperProcessIds();
    // The window's close button, as the user presses it in the middle of the search.
    dialog.close();
  });
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stuck);
  EXPECT_FALSE(timedOut);
  // The dialog's helper, then the search's: the first for the tree's levels, and those that its
  // work ahead kept busy (two helpers serve the search, so the hang may meet either).
  ASSERT_GE(helpers.size(), 2u);
  EXPECT_FALSE(Gone(helpers[0])) << "the dialog's helper serves until the program ends";
  int ended = 0;
  for (size_t index = 1; index < helpers.size(); ++index) ended += Gone(helpers[index]) ? 1 : 0;
  EXPECT_GE(ended, 1) << "the stuck helper ends with the dialog";
  EXPECT_EQ(said.find("network helper ended"), std::string::npos)
      << "an abandoned call is no fault of the helper: " << said;
  UseNetwork(nullptr);
  for (pid_t helper : helpers) EXPECT_TRUE(Gone(helper)) << helper;
}

TEST_F(HelperLifetimeTest, ClosingWhileASearchHelperStartsEndsItAndStartsNoOther) {
  // Every helper started from here on (the dialog's has said hello) takes far longer to say hello
  // than the close may take: only the close can end the start in time.
  ::setenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO", "8000", 1);
  const std::string starts = "network.txt.starting";
  bool starting = false;
  std::vector<pid_t> startedBeforeClose;
  std::chrono::steady_clock::time_point closed;
  RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.m_btnSearch->click();
    starting = WaitFor([&] { return directory.Exists(starts) && !ProcessIds(directory.Read(starts)).empty(); }, 20s);
    startedBeforeClose = ProcessIds(directory.Read(starts));
    closed = std::chrono::steady_clock::now();
    dialog.close();
  });
  // Start-up has destroyed the dialog, and with it the search, whose worker it waited for.
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_TRUE(starting);
  EXPECT_FALSE(timedOut);
  EXPECT_LT(ended - closed, 500ms) << "the search outlived the window";
  ASSERT_FALSE(startedBeforeClose.empty());
  // The search's helpers start side by side: more of them may have begun before the close than
  // the first that the test saw, and every one of them is ended with it.
  const std::vector<pid_t> startedByTheClose = ProcessIds(directory.Read(starts));
  for (pid_t helper : startedByTheClose) EXPECT_TRUE(Gone(helper)) << helper;
  // Time enough for a survey call that had run on to start its helper.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ProcessIds(directory.Read(starts)), startedByTheClose)
      << "no helper starts after the close";
  EXPECT_EQ(backend_->HelperProcessIds().size(), 1u) << "only the dialog's helper is left";
}

// The dialog's helper is frozen (SIGSTOP), or dies in the middle of OK, while OK proves a valid
// location: the window keeps painting and running its timers with the busy cursor, and the status
// line says that the helper stopped, instead of calling the location invalid and trying it again
// with "\Quenlit$". The next OK has a fresh helper and proves the location.
TEST_F(DialogHelperTest, ALostDialogHelperDuringOkLeavesTheWindowPaintingAndSaysSo) {
  struct Case {
    const char* name;
    // Killed by the window's own timer in the middle of the proof, rather than left frozen.
    bool killedDuringOk;
  };
  const Case cases[] = {{"frozen", false}, {"killed during OK", true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // No current location: the field starts empty.
    std::filesystem::remove(directory / (std::string(kHome) + "/root.ref"));
    const std::string location = "\\\\FILES\\Quenlith";
    int ticksDuringOk = 0;
    int busyTicks = 0;
    int paintsDuringOk = 0;
    std::string status;
    std::string field;
    const int endCode = RunStartup("", [&](CLocatorDlg& dialog) {
      const std::vector<pid_t> helpers = backend_->HelperProcessIds();
      ASSERT_FALSE(helpers.empty());
      const pid_t dialogHelper = helpers[0];
      ASSERT_EQ(::kill(dialogHelper, SIGSTOP), 0);
      Type(LocationField(dialog), location);
      PaintCounter counter;
      dialog.installEventFilter(&counter);
      QTimer timer;
      timer.setInterval(20);
      QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticksDuringOk;
        if (Cursor().Count() > 0) ++busyTicks;
        dialog.update();
        if (row.killedDuringOk && ticksDuringOk == 5) ::kill(dialogHelper, SIGKILL);
      });
      timer.start();
      dialog.m_btnOK->click();
      timer.stop();
      paintsDuringOk = counter.paints;
      dialog.removeEventFilter(&counter);
      status = LabelText(dialog, res::IDC_STATUS);
      field = LocationField(dialog)->text().toStdString();
      dialog.m_btnOK->click();
    });
    EXPECT_GE(ticksDuringOk, 5) << "the window's timers ran while OK waited";
    EXPECT_GE(busyTicks, 1) << "the cursor was busy meanwhile";
    EXPECT_GE(paintsDuringOk, 1) << "the window painted meanwhile";
    EXPECT_EQ(status, "The location could not be proven: the network helper stopped answering.");
    EXPECT_EQ(field, location) << "no \\Quenlit$ was appended";
    EXPECT_EQ(endCode, platform::IDOK) << "the fresh helper proved the location";
    EXPECT_EQ(RefFile(), location);
  }
}

}  // namespace
}  // namespace locator_test
