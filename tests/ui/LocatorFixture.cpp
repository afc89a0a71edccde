// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocatorFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "system/CommandLine.h"
#include "network/sim/SimNetwork.h"
#include "res/DialogTemplates.h"
#include "ui/framework/ResultList.h"

namespace locator_test {

// Drives start-up and the main dialog for the tests on a single thread. RunStartup blocks in
// InitInstance while a timer, firing inside the dialog's modal loop, runs the test's steps. Keys
// and clicks are sent directly to the widgets and are handled before the helper returns, and
// message boxes are recorded and answered by a handler. A network must be loaded before
// RunStartup. WaitFor keeps events flowing between its checks and asks the condition once more
// when time is up, so a late success still counts.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Adds to what the field holds, so callers clear it first. The text is read as UTF-8 and each
// QChar goes as one key press: the two bytes of ü arrive as a single key.
void Type(QLineEdit* edit, const std::string& text) {
  edit->setFocus();
  for (const QChar character : QString::fromStdString(text)) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(edit, &press);
  }
}

// The press alone may close the dialog, yet the widget must still exist for the release.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(widget, &release);
}

void DoubleClickRow(CLocatorDlg& dialog, int row) {
  ResultList* list = dialog.m_listResults;
  const QPoint where = list->visualItemRect(list->item(row)).center();
  QWidget* viewport = list->viewport();
  const QPointF local(where);
  const QPointF global(viewport->mapToGlobal(where));
  // A double click reaches a widget as press, release, double click, release. The events go to the
  // viewport, whose coordinates visualItemRect uses.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
}

QLineEdit* LocationField(CLocatorDlg& dialog) {
  return qobject_cast<QLineEdit*>(dialog.GetDlgItem(res::IDC_LOCATION));
}

std::string LabelText(CLocatorDlg& dialog, int id) {
  auto* label = qobject_cast<QLabel*>(dialog.GetDlgItem(id));
  // A missing label gives a text that no expectation matches, so the test fails readably instead
  // of following a null pointer.
  return label == nullptr ? std::string("<no label>") : label->text().toStdString();
}

std::vector<std::string> ListEntries(CLocatorDlg& dialog) {
  std::vector<std::string> entries;
  for (int row = 0; row < dialog.m_listResults->GetCount(); ++row)
    entries.push_back(dialog.m_listResults->GetText(row));
  return entries;
}

LocatorFixture::LocatorFixture() : currentDirectory_(directory.Path()) {
  directory.MakeDirectory(kHome);
}

LocatorFixture::~LocatorFixture() = default;

void LocatorFixture::LoadNetwork(const std::string& text) {
  // The application object was built on the system, so it goes first. Both are gone before the
  // text is parsed, so after a parse error RunStartup finds no application object and returns 0.
  app_.reset();
  system_.reset();
  std::string error;
  auto backend = platform::sim::ParseSimNetwork(text, directory.Path(), error);
  ASSERT_NE(backend, nullptr) << error;
  UseNetwork(std::move(backend));
}

void LocatorFixture::UseNetwork(std::unique_ptr<platform::NetworkBackend> network) {
  app_.reset();
  system_.reset();
  if (!network) return;
  system_ = std::make_unique<platform::System>(std::move(network), desktop);
  app_ = std::make_unique<CLocatorApp>(*system_);
}

void LocatorFixture::PlaceMarker(const std::string& shareDirectory) const {
  // The marker is an empty file.
  directory.Write(shareDirectory + "/Suite/Client/WIN.version", "");
}

int LocatorFixture::RunStartup(const std::string& arguments, const Steps& steps,
                               std::chrono::milliseconds deadline) {
  EXPECT_NE(app_, nullptr) << "LoadNetwork first";
  if (!app_) return 0;
  platform::SetCommandLine(std::string("\"tollvane\" -p \"") + kHome + "\" " + arguments);
  int endCode = 0;
  bool stepsRan = false;
  timedOut = false;
  const auto end = std::chrono::steady_clock::now() + deadline;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    // The dialog sets this pointer in its constructor and clears it in its destructor, so ticks
    // before and after its life do nothing.
    if (currentDialog == nullptr) return;
    if (std::chrono::steady_clock::now() > end) {
      timedOut = true;
      driver.stop();
      // A box open above the dialog is closed first, so that its nested loop can end before the
      // dialog's.
      if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != currentDialog) box->close();
      currentDialog->done(platform::IDCANCEL);
      return;
    }
    if (stepsRan || !currentDialog->isVisible()) return;
    // The timer goes on ticking to watch the deadline; the flag keeps the steps from running a
    // second time.
    stepsRan = true;
    steps(*currentDialog);
  });
  driver.start();
  app_->InitInstance([&]() -> std::unique_ptr<StartupDialog> {
    return std::make_unique<ObservedLocatorDlg>(&currentDialog, &endCode);
  });
  driver.stop();
  EXPECT_FALSE(timedOut) << "the dialog was still open at the deadline";
  return endCode;
}

}  // namespace locator_test
