// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/QtMessageBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include "system/MessageBox.h"
#include "ui/framework/NoMaximise.h"
#include "ui/framework/ShownText.h"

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

// The widest that a box's text may be. A message box grows past half the screen (at most 500
// pixels) only for text that it cannot wrap, and then wraps anywhere: a path is kept within that
// width, less the icon and the margins beside the text.
int MostTextWidth(const QMessageBox& box) {
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 800;
  const int boxWidth = qMin(screenWidth / 2, 500);
  const int icon = qRound(box.iconPixmap().deviceIndependentSize().width());
  const QFontMetrics metrics(box.font());
  return qMax(boxWidth - icon - 48, 20 * metrics.averageCharWidth());
}

// The path with every break opportunity taken out: a word joiner between its characters and
// no-break spaces for its spaces. Qt's layout honours these, where it ignores <nobr>.
QString Unbreakable(const QString& path) {
  QString glued;
  glued.reserve(path.size() * 2);
  for (qsizetype index = 0; index < path.size(); ++index) {
    glued += path[index] == QLatin1Char(' ') ? QChar(QChar::Nbsp) : path[index];
    if (index + 1 < path.size()) glued += QChar(0x2060);
  }
  return glued;
}

// The box's text with each path kept whole (and shortened in the middle when it is wider than the
// text may be).
QString TextKeepingPathsWhole(const QString& text, const QMessageBox& box) {
  QStringList lines = text.split(QLatin1Char('\n'));
  const QFontMetrics metrics(box.font());
  const int mostWidth = MostTextWidth(box);
  for (QString& line : lines) {
    const qsizetype start = PathStart(line);
    if (start < 0) continue;
    QString path = line.mid(start);
    if (metrics.horizontalAdvance(path) > mostWidth)
      path = metrics.elidedText(path, Qt::ElideMiddle, mostWidth);
    line = line.left(start) + Unbreakable(path);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString ApplicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

int Show(const std::string& text, unsigned flags) {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  QMessageBox box(IconFor(flags), ApplicationTitle(),
                  ShownText::FromProgram(text),
                  QMessageBox::NoButton, owner);
  // A message box has no maximise box; Qt's own title bar on Wayland offers one all the same.
  RefuseMaximise(box);
  box.setTextFormat(Qt::PlainText);
  box.setText(TextKeepingPathsWhole(box.text(), box));
  if ((flags & platform::MB_TYPEMASK) == platform::MB_YESNO) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton((flags & platform::MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? platform::IDYES : platform::IDNO;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return platform::IDOK;
}

}  // namespace QtMessageBox
