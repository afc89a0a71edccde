// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class FolderBrowserDlg;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

// Plays the user's part in the network folder browser: once the browser has opened as the
// active modal window, runs the given steps on it. A browser still open at the deadline is
// cancelled, so that a failing test cannot hang.
class BrowserDriver {
 public:
  using Steps = std::function<void(FolderBrowserDlg&)>;

  explicit BrowserDriver(Steps steps, std::chrono::milliseconds deadline = std::chrono::seconds(10));
  ~BrowserDriver();

  bool Opened() const { return opened_; }
  bool TimedOut() const { return timedOut_; }

 private:
  void Poll();

  Steps steps_;
  std::chrono::steady_clock::time_point deadline_;
  QTimer timer_;
  bool opened_ = false;
  bool running_ = false;
  bool timedOut_ = false;
};

// Runs the event loop until the condition holds or the time is up; the condition's last answer.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

QTreeWidget* TreeOf(FolderBrowserDlg& dialog);
QLineEdit* EditOf(FolderBrowserDlg& dialog);
QProgressBar* BusyOf(FolderBrowserDlg& dialog);

// The first item with this text anywhere in the tree, waiting for it to be read; null when it
// did not come in time.
QTreeWidgetItem* WaitForItem(QTreeWidget* tree, const QString& text);

// Opens each container of the path in turn and returns its last item, or null.
QTreeWidgetItem* OpenPath(FolderBrowserDlg& dialog, const QStringList& path);

// Types the text into the widget key by key, as the user would.
void TypeInto(QLineEdit* edit, const QString& text);
void PressOk(FolderBrowserDlg& dialog);
void PressCancel(FolderBrowserDlg& dialog);
