// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>

#include "LocatorFixture.h"
#include "res/DialogTemplates.h"
#include "res/StringTable.h"
#include "ui/AboutDlg.h"
#include "ui/framework/DialogBuilder.h"
#include "ui/framework/ResultList.h"

namespace locator_test {
namespace {

// Checks that the main dialog and the about box take their size from the desktop's font and have
// room for their texts. The font goes in as the application font before a dialog is built. One
// test compares dialog units at 8 points and then a fixed pixel size; the other repeats the dialog
// at several sizes and measures each shown text against its widget. Both work inside RunStartup's
// modal loop and must click Cancel themselves, or the run lasts until its deadline and fails.
const char* const kNetwork =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\ALPHA\n";

// Runs with the desktop's font at a given size, and gives the old one back afterwards.
class LargeTextTest : public LocatorFixture {
 protected:
  // The application font is shared by the whole process, so it is saved before a test replaces it;
  // the destructor restores it after a failed test too.
  LargeTextTest() : desktopFont_(QApplication::font()) {}
  ~LargeTextTest() override { QApplication::setFont(desktopFont_); }
  void SetUp() override { LoadNetwork(kNetwork); }

  static void UseDesktopFontOf(int pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    QApplication::setFont(font);
  }

 private:
  QFont desktopFont_;
};

// Every text that a label or a button shows at this moment fits its widget.
void ExpectNothingClipped(QWidget& window) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    // Labels hidden in the dialog's present state are passed over, so a text is measured only by a
    // call made while it shows.
    if (label->text().isEmpty() || label->isHidden()) continue;
    SCOPED_TRACE(label->text().toStdString());
    if (label->wordWrap())
      EXPECT_LE(label->heightForWidth(label->width()), label->height());
    else
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
  }
  for (const QPushButton* button : window.findChildren<QPushButton*>()) {
    SCOPED_TRACE(button->text().toStdString());
    const QFontMetrics metrics = button->fontMetrics();
    // The text needs two average characters of spare width: 60 pixels of text with an average of 7
    // ask for a button of at least 74.
    EXPECT_LE(metrics.horizontalAdvance(button->text()) + 2 * metrics.averageCharWidth(), button->width());
    EXPECT_LE(metrics.height(), button->height());
  }
}

// The desktop's font at 8 points gives the dialog of the templates' own font: the same size to
// the pixel as before the dialogs followed the desktop.
TEST_F(LargeTextTest, AtEightPointsTheDialogsAreAsBefore) {
  UseDesktopFontOf(8);
  QFont templateFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  templateFont.setStyleHint(QFont::SansSerif);
  templateFont.setPointSize(8);
  for (int id : {res::IDD_LOCATOR_DIALOG, res::IDD_ABOUTBOX}) {
    const res::DialogTemplate& dialogTemplate = *res::FindDialogTemplate(id);
    const DialogBuilder before(templateFont);
    const DialogBuilder now(DialogBuilder::DialogFont(dialogTemplate));
    EXPECT_EQ(now.BaseUnitX(), before.BaseUnitX());
    EXPECT_EQ(now.BaseUnitY(), before.BaseUnitY());
  }
  // The pixel size below holds for this family alone. The skip comes after the base units, which
  // are compared with whatever font is installed.
  if (QFontInfo(templateFont).family() != QLatin1String("DejaVu Sans")) GTEST_SKIP() << "no DejaVu Sans";
  RunStartup("", [&](CLocatorDlg& dialog) {
    EXPECT_EQ(dialog.size(), QSize(560, 325));
    dialog.m_btnCancel->click();
  });
}

TEST_F(LargeTextTest, NothingIsClippedAtTheDesktopsSizeOrALargeOne) {
  // Starts as an invalid size of width -1, so the first dialog passes the growth check; after that
  // each point size must give a wider dialog than the last.
  QSize previous;
  for (int pointSize : {QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSize(), 14, 20}) {
    SCOPED_TRACE(pointSize);
    UseDesktopFontOf(pointSize);
    RunStartup("", [&](CLocatorDlg& dialog) {
      EXPECT_EQ(QFontInfo(dialog.font()).pointSize(), pointSize);
      EXPECT_GT(dialog.width(), previous.width());
      previous = dialog.size();
      ExpectNothingClipped(dialog);
      dialog.m_strStatus = "The path you entered is not a valid Quenlith server location.";
      dialog.SetSearching(true);
      ExpectNothingClipped(dialog);
      dialog.SetSearching(false);
      ExpectNothingClipped(dialog);
      const QString shots = qEnvironmentVariable("TOLLVANE_SCREENSHOT_DIR");
      if (pointSize == 20 && !shots.isEmpty()) dialog.grab().save(QDir(shots).filePath("large-text.png"));

      CAboutDlg about(&dialog);
      // Queued before DoModal, which blocks: the timer fires inside the box's own modal loop, and
      // accept lets DoModal return.
      QTimer::singleShot(0, &about, [&] {
        ExpectNothingClipped(about);
        if (pointSize == 20 && !shots.isEmpty()) about.grab().save(QDir(shots).filePath("large-text-about.png"));
        about.accept();
      });
      about.DoModal();
      dialog.m_btnCancel->click();
    });
  }
}

// With the desktop's font at 20 points the main dialog is wider than a 1280 by 900 screen: it
// starts at the screen's free area, every button on the screen and nothing clipped, and may be
// resized, the list taking the room.
TEST_F(LargeTextTest, ADialogTooLargeForTheScreenStartsAtItsFreeAreaAndResizes) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  if (screen->availableGeometry().size() != QSize(1280, 900))
    GTEST_SKIP() << "the offscreen screen is not 1280x900 (tests/ui/screen-1280x900.json)";
  UseDesktopFontOf(20);
  RunStartup("", [&](CLocatorDlg& dialog) {
    const QRect area = screen->availableGeometry();
    EXPECT_TRUE(area.contains(dialog.frameGeometry())) << dialog.frameGeometry().width() << "x"
                                                      << dialog.frameGeometry().height();
    EXPECT_LT(dialog.minimumWidth(), dialog.maximumWidth());
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      SCOPED_TRACE(button->text().toStdString());
      EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
      EXPECT_TRUE(dialog.rect().contains(button->geometry()));
    }
    // The list is what gave way: the buttons keep their size beside it.
    EXPECT_LE(dialog.m_listResults->geometry().right(), dialog.m_btnSearch->geometry().left());
    EXPECT_LE(dialog.m_btnOK->geometry().right(), dialog.m_btnCancel->geometry().left());
    dialog.m_strStatus = "The path you entered is not a valid Quenlith server location.";
    dialog.UpdateData(false);
    ExpectNothingClipped(dialog);

    // Larger by hand: the list takes all that is gained.
    const QSize listBefore = dialog.m_listResults->size();
    const QPoint cancelFromCorner = QPoint(dialog.width(), dialog.height()) - dialog.m_btnCancel->pos();
    dialog.resize(dialog.size() + QSize(100, 60));
    EXPECT_EQ(dialog.m_listResults->size(), listBefore + QSize(100, 60));
    EXPECT_EQ(QPoint(dialog.width(), dialog.height()) - dialog.m_btnCancel->pos(), cancelFromCorner);
    ExpectNothingClipped(dialog);
    dialog.m_btnCancel->click();
  });
}

}  // namespace
}  // namespace locator_test
