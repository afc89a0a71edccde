// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/QtWaitCursor.h"

#include <QApplication>

#include "system/WaitCursor.h"

namespace QtWaitCursor {

void Install() {
  platform::SetWaitCursorHandler([](bool busy) {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });
}

}  // namespace QtWaitCursor
