// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrowserDriver.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "ui/FolderBrowserDlg.h"

// Operates the folder browser from inside its own modal loop: a timer ticks every 10 ms, and the
// first tick that finds the browser as the active modal window runs the steps once. The deadline
// counts from construction, not from the opening. The free functions below are what steps are made
// of; those that wait keep processing events, so ticks go on arriving while steps run.
BrowserDriver::BrowserDriver(Steps steps, std::chrono::milliseconds deadline)
    : steps_(std::move(steps)), deadline_(std::chrono::steady_clock::now() + deadline) {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

BrowserDriver::~BrowserDriver() { timer_.stop(); }

void BrowserDriver::Poll() {
  auto* dialog = qobject_cast<FolderBrowserDlg*>(QApplication::activeModalWidget());
  // Checked before anything else, even while steps are running, so that steps stuck in a wait
  // still get their browser closed.
  if (std::chrono::steady_clock::now() > deadline_) {
    timedOut_ = true;
    timer_.stop();
    if (dialog != nullptr) dialog->reject();
    return;
  }
  if (dialog == nullptr || opened_ || running_) return;
  // Set before the steps start: they may process events, and a tick arriving then must not start
  // them again.
  opened_ = true;
  running_ = true;
  steps_(*dialog);
  running_ = false;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // Asks once more, since the last round of events may have made the condition true.
    if (std::chrono::steady_clock::now() > end) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
  }
  return true;
}

QTreeWidget* TreeOf(FolderBrowserDlg& dialog) { return dialog.findChild<QTreeWidget*>(); }
QLineEdit* EditOf(FolderBrowserDlg& dialog) { return dialog.findChild<QLineEdit*>(); }
QProgressBar* BusyOf(FolderBrowserDlg& dialog) { return dialog.findChild<QProgressBar*>(); }

QTreeWidgetItem* WaitForItem(QTreeWidget* tree, const QString& text) {
  QTreeWidgetItem* found = nullptr;
  WaitUntil([&] {
    // Each attempt walks the whole tree afresh, parents before children, because items may have
    // arrived since. With equal texts the topmost wins.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
      if ((*it)->text(0) == text) {
        found = *it;
        return true;
      }
    return false;
  });
  return found;
}

QTreeWidgetItem* OpenPath(FolderBrowserDlg& dialog, const QStringList& path) {
  QTreeWidgetItem* item = nullptr;
  for (const QString& name : path) {
    // Expanding is what starts the reading of the next level. The last item is left unexpanded, so
    // a caller who wants its children must expand it.
    if (item != nullptr) item->setExpanded(true);
    item = WaitForItem(TreeOf(dialog), name);
    if (item == nullptr) return nullptr;
  }
  return item;
}

void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  for (const QChar character : text) {
    // The line edit inserts the text carried by the event, so no real key code is needed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(edit, &press);
  }
}

namespace {
void Press(FolderBrowserDlg& dialog, QDialogButtonBox::StandardButton which) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  if (buttons != nullptr && buttons->button(which) != nullptr) buttons->button(which)->click();
}
}  // namespace

void PressOk(FolderBrowserDlg& dialog) { Press(dialog, QDialogButtonBox::Ok); }
void PressCancel(FolderBrowserDlg& dialog) { Press(dialog, QDialogButtonBox::Cancel); }
