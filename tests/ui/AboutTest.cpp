// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "LocatorFixture.h"
#include "ui/AboutDlg.h"
#include "ui/framework/ProgramIcon.h"
#include "ui/framework/SystemMenu.h"

namespace locator_test {
namespace {

// Drives the main dialog's system menu and its About box, with each test working inside the
// callback it hands to RunStartup. The box is modal, so the call that opens it from the menu
// returns only once the box is closed; a timer started beforehand finds the box, notes what it
// shows in a shared record and closes it. Each callback ends by clicking the dialog's Cancel
// button. The expectations are checked after RunStartup returns, from values that the callback
// stored by reference.
const char* const kNetwork =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\ALPHA\n";

struct AboutSeen {
  bool opened = false;
  QString caption;
  QStringList texts;
  bool iconShown = false;
  int end = 0;
};

// Closes the About box that the next system command opens, once it shows, with its OK button or
// Escape, and records what it showed.
class AboutCloser {
 public:
  // The timer's handler keeps a reference to the record and a pointer to this object, so the
  // record has to outlive the closer. Construct the closer before the command that opens the box,
  // because no later line runs while the box is up.
  AboutCloser(bool useEscape, AboutSeen& seen) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [useEscape, &seen, this] {
      auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
      // Ticks that come before the box is up and visible do nothing, and the timer tries again 10
      // ms later.
      if (about == nullptr || !about->isVisible()) return;
      // Stopped before the box is closed, so that one closer handles one box and records its texts
      // once.
      timer_.stop();
      seen.opened = true;
      seen.caption = about->windowTitle();
      for (const QLabel* label : about->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) seen.iconShown = true;
        if (!label->text().isEmpty()) seen.texts << label->text();
      }
      if (useEscape)
        PressKey(about, Qt::Key_Escape);
      else
        about->findChild<QPushButton*>()->click();
      // The handler runs inside the box's own event loop, so the box still exists here and its
      // result is already set by the click or the key.
      seen.end = about->result();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

class AboutTest : public LocatorFixture {
 protected:
  void SetUp() override { LoadNetwork(kNetwork); }
};

TEST_F(AboutTest, SystemMenuEndsWithTheAboutItem) {
  QStringList items;
  RunStartup("", [&](CLocatorDlg& dialog) {
    // A separator has no text worth comparing, so dashes stand for it and the expected list can
    // show its place.
    for (QAction* action : dialog.GetSystemMenu()->Menu().actions())
      items << (action->isSeparator() ? QStringLiteral("----") : action->text());
    dialog.m_btnCancel->click();
  });
  EXPECT_EQ(items, (QStringList{"&Close", "----", "&About Tollvane..."}));
}

TEST_F(AboutTest, AboutItemOpensTheAboutBoxModally) {
  AboutSeen seen;
  RunStartup("", [&](CLocatorDlg& dialog) {
    AboutCloser closer(false, seen);
    dialog.GetSystemMenu()->Menu().actions().last()->trigger();
    dialog.m_btnCancel->click();
  });
  EXPECT_TRUE(seen.opened);
  EXPECT_EQ(seen.caption, "About Tollvane");
  EXPECT_EQ(seen.texts, (QStringList{"Tollvane Version 1.0", "Finds the Quenlith server location"}));
  EXPECT_TRUE(seen.iconShown);
  EXPECT_EQ(seen.end, platform::IDOK);
}

// The low four bits of a command are ignored: 0x0011 and 0x001F both reduce to 0x0010 and open the
// box, while 0x0020 and 0x0000 do not.
TEST_F(AboutTest, SystemCommandsOpenTheAboutBoxByTheirHighBits) {
  struct Row {
    unsigned command;
    bool opens;
  };
  const Row rows[] = {{0x0010, true}, {0x0011, true}, {0x001F, true}, {0x0020, false}, {0x0000, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    AboutSeen seen;
    RunStartup("", [&](CLocatorDlg& dialog) {
      AboutCloser closer(true, seen);
      dialog.OnSysCommand(row.command, 0);
      // A row that must not open the box has no event to wait for, so it allows 100 ms, about ten
      // ticks of the closer, for one to turn up.
      WaitFor([&] { return seen.opened; }, row.opens ? 5s : 100ms);
      dialog.m_btnCancel->click();
    });
    EXPECT_EQ(seen.opened, row.opens);
    if (row.opens) {
      EXPECT_EQ(seen.end, platform::IDCANCEL);
    }
  }
}

TEST_F(AboutTest, ContextMenuOfTheDialogIsTheSystemMenu) {
  enum class Trigger { RightClick, MenuKey, ShiftF10 };
  for (Trigger trigger : {Trigger::RightClick, Trigger::MenuKey, Trigger::ShiftF10}) {
    SCOPED_TRACE(static_cast<int>(trigger));
    bool shown = false;
    RunStartup("", [&](CLocatorDlg& dialog) {
      QMenu& menu = dialog.GetSystemMenu()->Menu();
      // The two keyboard cases go to a button rather than to the dialog, so they pass only if the
      // request gets from the focused control to the dialog's menu.
      QWidget* focus = dialog.m_btnSearch;
      switch (trigger) {
        case Trigger::RightClick: {
          // A spot of the dialog that no control covers.
          QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), dialog.mapToGlobal(QPoint(4, 4)));
          QApplication::sendEvent(&dialog, &event);
          break;
        }
        case Trigger::MenuKey: {
          QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), dialog.mapToGlobal(QPoint(0, 0)));
          QApplication::sendEvent(focus, &event);
          break;
        }
        case Trigger::ShiftF10:
          PressKey(focus, Qt::Key_F10, Qt::ShiftModifier);
          break;
      }
      shown = WaitFor([&] { return menu.isVisible(); }, 2s);
      menu.close();
      dialog.m_btnCancel->click();
    });
    EXPECT_TRUE(shown);
  }
}

TEST_F(AboutTest, MinimisedDialogShowsTheIconCentred) {
  QImage picture;
  QSize size;
  RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.setWindowState(Qt::WindowMinimized);
    // Read after minimising, since the icon is centred in the size the dialog has in that state.
    size = dialog.size();
    picture = QImage(size, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The dialog's own painting only: a minimised window shows none of its controls.
    dialog.render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    dialog.setWindowState(Qt::WindowNoState);
    dialog.m_btnCancel->click();
  });
  ASSERT_FALSE(picture.isNull());
  const QImage icon = ProgramIcon::Pixmap(128, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(icon.isNull());
  // The halving rounds up: a width of 101 leaves 69 pixels beside the icon and gives 35, not 34.
  const int x = (size.width() - 32 + 1) / 2;
  const int y = (size.height() - 32 + 1) / 2;
  // Compares the opaque pixels of the icon with what was painted where it belongs.
  int compared = 0;
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column < 32; ++column) {
      const QRgb expected = icon.pixel(column, row);
      // Partly transparent pixels blend with the background, so their painted colour would not
      // equal the icon's.
      if (qAlpha(expected) != 255) continue;
      ++compared;
      ASSERT_EQ(picture.pixel(x + column, y + row) & 0xFFFFFF, expected & 0xFFFFFF) << column << "," << row;
    }
  // Keeps the loop from passing without comparing much: over 100 of the 1024 pixels must have been
  // opaque.
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace locator_test
