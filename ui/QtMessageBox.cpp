// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtMessageBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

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

// Where a path starts in a line of a box's text, or -1.
qsizetype PathStart(const QString& line) {
  for (qsizetype index = 0; index < line.size(); ++index) {
    if (index > 0 && !line[index - 1].isSpace()) continue;
    if (line[index] == QLatin1Char('/') || line.mid(index, 2) == QLatin1String("\\\\")) return index;
  }
  return -1;
}

// The widest a box's text may be: what a message box grows to at most on this screen, less its
// icon and margins.
int MostTextWidth(const QMessageBox& box) {
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 800;
  const int boxWidth = screenWidth <= 1024 ? screenWidth : qMin(screenWidth - 480, 1000);
  const QFontMetrics metrics(box.font());
  return qMax(boxWidth - 64 - 10 * metrics.averageCharWidth(), 20 * metrics.averageCharWidth());
}

// The box's text as markup in which a path cannot break at its slashes, or an empty string when
// the text holds no path and goes in as plain text. The text itself is never taken as markup.
QString TextKeepingPathsWhole(const QString& text, const QMessageBox& box) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  bool anyPath = false;
  QStringList marked;
  const QFontMetrics metrics(box.font());
  const int mostWidth = MostTextWidth(box);
  for (const QString& line : lines) {
    const qsizetype start = PathStart(line);
    if (start < 0) {
      marked << line.toHtmlEscaped();
      continue;
    }
    anyPath = true;
    QString path = line.mid(start);
    if (metrics.horizontalAdvance(path) > mostWidth)
      path = metrics.elidedText(path, Qt::ElideMiddle, mostWidth);
    marked << line.left(start).toHtmlEscaped() + QStringLiteral("<nobr>") + path.toHtmlEscaped() +
                  QStringLiteral("</nobr>");
  }
  if (!anyPath) return {};
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + marked.join(QStringLiteral("<br>")) +
         QStringLiteral("</p>");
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
  const QString markup = TextKeepingPathsWhole(box.text(), box);
  if (!markup.isEmpty()) {
    box.setTextFormat(Qt::RichText);
    box.setText(markup);
  }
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
