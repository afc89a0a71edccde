// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/WindowWait.h"

#include <QEventLoop>
#include <QTimer>
#include <system_error>
#include <thread>

#include "platform/ForegroundCalls.h"
#include "system/WaitCursor.h"

namespace WindowWait {

void Sleep(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void Run(platform::WaitCursor& cursor, const std::function<void()>& work) {
  cursor.Begin();
  QEventLoop loop;
  std::thread worker;
  try {
    worker = std::thread([&] {
      {
        platform::ForegroundCallScope forTheWindow;
        work();
      }
      // Queued, so that it also ends a loop that has not begun yet.
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    work();
    cursor.End();
    return;
  }
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  cursor.End();
}

}  // namespace WindowWait
