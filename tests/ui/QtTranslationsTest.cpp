// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <string>
#include <vector>

#include "system/MessageBox.h"
#include "res/StringTable.h"
#include "ui/framework/QtMessageBox.h"
#include "ui/framework/QtTranslations.h"

// Qt's standard buttons in the desktop's language; the program's own words stay as they are.
namespace {

struct Seen {
  std::vector<std::string> buttons;  // without access-key marks, in the box's order
  std::string text;
};

// Shows the Novell question as the main dialog does and records what it showed, then answers No.
Seen ShowNovellQuestion() {
  Seen seen;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer.stop();
    seen.text = box->text().toStdString();
    for (QAbstractButton* button : box->buttons())
      seen.buttons.push_back(button->text().remove(QLatin1Char('&')).toStdString());
    box->button(QMessageBox::No)->click();
  });
  timer.start();
  // Owned by the answering timer, so that it goes with this box: a guard left armed would close
  // whatever window is modal ten seconds on, in the middle of a later test.
  QTimer::singleShot(10000, &timer, [] {
    if (QWidget* open = QApplication::activeModalWidget()) open->close();
  });
  EXPECT_EQ(QtMessageBox::Show(LoadResourceString(IDS_NOVELL_QUESTION), platform::MB_YESNO | platform::MB_DEFBUTTON2),
            platform::IDNO);
  std::sort(seen.buttons.begin(), seen.buttons.end());
  return seen;
}

TEST(QtTranslations, StandardButtonsReadInTheLocalesLanguage) {
  struct Case {
    const char* name;
    QLocale locale;
    bool translated;
    std::vector<std::string> buttons;  // sorted
  };
  const Case cases[] = {
      {"German", QLocale(QLocale::German, QLocale::Germany), true, {"Ja", "Nein"}},
      {"French", QLocale(QLocale::French, QLocale::France), true, {"Non", "Oui"}},
      {"English: Qt's own words", QLocale(QLocale::English, QLocale::UnitedStates), false, {"No", "Yes"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    QTranslator* translator = InstallQtTranslations(row.locale);
    EXPECT_EQ(translator != nullptr, row.translated);
    const Seen seen = ShowNovellQuestion();
    if (translator != nullptr) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
    EXPECT_EQ(seen.buttons, row.buttons);
    EXPECT_EQ(seen.text, LoadResourceString(IDS_NOVELL_QUESTION));
  }
}

// The locale comes from the environment as the desktop sets it; run as the ctest entry
// tollvane_ui_german, with LANG=de_DE.UTF-8 and no generated system locales.
TEST(QtTranslations, LangChoosesTheLanguage) {
  if (!qEnvironmentVariable("LANG").startsWith(QLatin1String("de")))
    GTEST_SKIP() << "LANG is not German; the ctest entry tollvane_ui_german runs this";
  EXPECT_EQ(QLocale::system().language(), QLocale::German);
  QTranslator* translator = InstallQtTranslations(QLocale::system());
  ASSERT_NE(translator, nullptr);
  const Seen seen = ShowNovellQuestion();
  QCoreApplication::removeTranslator(translator);
  delete translator;
  EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Ja", "Nein"}));
  EXPECT_EQ(seen.text, LoadResourceString(IDS_NOVELL_QUESTION));
}

}  // namespace
