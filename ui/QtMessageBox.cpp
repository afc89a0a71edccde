// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtMessageBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "platform/MessageBox.h"

namespace QtMessageBox {
namespace {

QMessageBox::Icon IconFor(unsigned flags) {
  switch (flags & platform::MB_ICONMASK) {
    case platform::MB_ICONQUESTION:
      return QMessageBox::Question;
    case platform::MB_ICONINFORMATION:
      return QMessageBox::Information;
    case platform::MB_ICONWARNING:
      return QMessageBox::Warning;
    default:
      // The platform's stop sign and anything unknown.
      return (flags & platform::MB_ICONMASK) == 0x10 ? QMessageBox::Critical : QMessageBox::Warning;
  }
}

}  // namespace

QString ApplicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

int Show(const std::string& text, unsigned flags) {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  QMessageBox box(IconFor(flags), ApplicationTitle(),
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                  QMessageBox::NoButton, owner);
  box.setTextFormat(Qt::PlainText);
  if ((flags & platform::MB_TYPEMASK) == platform::MB_YESNO) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton((flags & platform::MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? platform::IDYES : platform::IDNO;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return platform::IDOK;
}

void Install() { platform::SetMessageBoxHandler(&Show); }

}  // namespace QtMessageBox
