// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/NoMaximise.h"

#include <QEvent>
#include <QWidget>

namespace {

class MaximiseRefusal : public QObject {
 public:
  explicit MaximiseRefusal(QWidget& window) : QObject(&window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::WindowStateChange &&
        (window_.windowState() & Qt::WindowMaximized))
      window_.setWindowState(window_.windowState() & ~Qt::WindowMaximized);
    return false;
  }

 private:
  QWidget& window_;
};

}  // namespace

void RefuseMaximise(QWidget& window) { window.installEventFilter(new MaximiseRefusal(window)); }
