// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "BrowserDriver.h"
#include "app/LocatorApp.h"
#include "system/MessageBox.h"
#include "system/System.h"
#include "network/sim/SimNetwork.h"
#include "res/DialogTemplates.h"
#include "support/TempDir.h"
#include "ui/FolderBrowserDlg.h"
#include "ui/LocatorDlg.h"
#include "support/RecordingDesktop.h"
#include "ui/QtDesktop.h"

namespace {

// Runs the main dialog modally on a simulated network and checks what browsing leaves in its
// location field. RunDialog plays the user from a timer inside the dialog's loop, then reads the
// field and cancels. A BrowserDriver holding the steps for the folder browser has to exist before
// the button is clicked, since the browser opens during that click.
const char* const kOffice =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\ALPHA\n"
    "      share \\\\ALPHA\\DATA dir=alpha/data\n";

const QStringList kToAlpha{"Network", "Simulated Network", "WORKGROUP", "ALPHA"};

// The path is captured by value because the returned steps run later, when a list built for the
// call may be gone.
BrowserDriver::Steps Choose(const QStringList& path) {
  return [path](FolderBrowserDlg& browser) {
    QTreeWidgetItem* item = OpenPath(browser, path);
    ASSERT_NE(item, nullptr);
    TreeOf(browser)->setCurrentItem(item);
    PressOk(browser);
  };
}

// The real main dialog, run modally, with the browser answering for the user.
class LocatorBrowseTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto backend = platform::sim::ParseSimNetwork(kOffice, directory.Path(), error);
    ASSERT_NE(backend, nullptr) << error;
    system = std::make_unique<platform::System>(std::move(backend), desktop);
    app = std::make_unique<CLocatorApp>(*system);
    app->m_bLogging = 1;
  }

  // Runs the dialog; once it is up, act plays the user and the dialog is cancelled. The
  // location field's text after act.
  std::string RunDialog(const std::function<void()>& act) {
    std::string location;
    QTimer::singleShot(0, &dialog, [&] {
      // The timer may fire before the dialog has become the active modal widget, so act waits for
      // that. A failed ASSERT leaves only this lambda; the 15-second timer below then ends the
      // dialog.
      ASSERT_TRUE(WaitUntil([&] { return QApplication::activeModalWidget() == &dialog; }));
      act();
      location = dialog.GetDlgItemText(res::IDC_LOCATION);
      static_cast<QDialog&>(dialog).reject();
    });
    // Keeps a failing step from leaving the dialog open.
    QTimer::singleShot(15000, &dialog, [&] { static_cast<QDialog&>(dialog).reject(); });
    dialog.DoModal();
    return location;
  }

  QLineEdit* LocationField() {
    return qobject_cast<QLineEdit*>(dialog.GetDlgItem(res::IDC_LOCATION));
  }

  TempDir directory;
  CurrentDirectoryScope inDirectory{directory.Path()};
  QtDesktop qtDesktop;
  RecordingDesktop desktop{&qtDesktop};
  std::unique_ptr<platform::System> system;
  std::unique_ptr<CLocatorApp> app;
  CLocatorDlg dialog;
};

TEST_F(LocatorBrowseTest, BrowseReplacesTheTypedLocation) {
  bool opened = false;
  const std::string location = RunDialog([&] {
    LocationField()->setText("typed by the user");
    BrowserDriver driver(Choose(kToAlpha + QStringList{"DATA"}));
    dialog.m_btnBrowse->click();
    opened = driver.Opened();
  });
  EXPECT_TRUE(opened);
  EXPECT_EQ(location, "\\\\ALPHA\\DATA");
  EXPECT_EQ(dialog.m_strLocation, "\\\\ALPHA\\DATA");
}

TEST_F(LocatorBrowseTest, CancelledBrowseEmptiesTheField) {
  const std::string location = RunDialog([&] {
    LocationField()->setText("typed by the user");
    BrowserDriver driver([](FolderBrowserDlg& browser) { PressCancel(browser); });
    dialog.m_btnBrowse->click();
  });
  // Cancelling counts as an empty result: it overwrites the typed text, and the log line has
  // nothing after its colon.
  EXPECT_EQ(location, "");
  EXPECT_EQ(directory.Read("ERROR.log"), "Browsing returns: \n");
}

// The browser is the main dialog's own window: its child, centred on it, titled with the title
// that browsing passes and carrying the program's icon; OK is offered only where choosing gives a
// UNC path (a server or a share), not on the network, its provider or a workgroup.
TEST_F(LocatorBrowseTest, TheBrowserBelongsToTheDialogAndOffersOkOnlyForUncPaths) {
  struct Row {
    QStringList path;
    bool offered;
  };
  const Row rows[] = {
      {{"Network"}, false},
      {{"Network", "Simulated Network"}, false},
      {{"Network", "Simulated Network", "WORKGROUP"}, false},
      {kToAlpha, true},
      {kToAlpha + QStringList{"DATA"}, true},
  };
  QWidget* parent = nullptr;
  QString title;
  bool hasIcon = false;
  QPoint browserCentre, dialogCentre;
  std::vector<bool> offered;
  bool stayedOpen = false;
  bool typedOffers = false;
  const std::string location = RunDialog([&] {
    BrowserDriver driver([&](FolderBrowserDlg& browser) {
      parent = browser.parentWidget();
      title = browser.windowTitle();
      hasIcon = browser.windowIcon().availableSizes().contains(QSize(32, 32)) &&
                browser.windowIcon().availableSizes().contains(QSize(16, 16));
      browserCentre = browser.frameGeometry().center();
      dialogCentre = dialog.frameGeometry().center();
      auto* ok = browser.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      for (const Row& row : rows) {
        QTreeWidgetItem* item = OpenPath(browser, row.path);
        ASSERT_NE(item, nullptr) << row.path.join('/').toStdString();
        TreeOf(browser)->setCurrentItem(item);
        offered.push_back(ok->isEnabled());
      }
      // Enter on the provider's root takes nothing either.
      TreeOf(browser)->setCurrentItem(OpenPath(browser, rows[1].path));
      browser.accept();
      stayedOpen = browser.isVisible();
      // A typed name is a location to prove, wherever the tree stands.
      TypeInto(EditOf(browser), "GAMMA");
      typedOffers = ok->isEnabled();
      EditOf(browser)->clear();
      TypeInto(EditOf(browser), "alpha");
      PressOk(browser);
    });
    dialog.m_btnBrowse->click();
  });
  EXPECT_EQ(parent, &dialog);
  EXPECT_EQ(title, "Select the Quenlith server:");
  EXPECT_TRUE(hasIcon);
  EXPECT_LE((browserCentre - dialogCentre).manhattanLength(), 4);
  ASSERT_EQ(offered.size(), std::size(rows));
  for (size_t index = 0; index < offered.size(); ++index)
    EXPECT_EQ(offered[index], rows[index].offered) << rows[index].path.join('/').toStdString();
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(typedOffers);
  EXPECT_EQ(location, "\\\\ALPHA");
}

// On a Novell network the search is not offered: the browser opens in its place.
TEST_F(LocatorBrowseTest, NovellAnswerYesOpensTheBrowser) {
  desktop.AnswerNextBox(platform::IDYES);
  bool opened = false;
  const std::string location = RunDialog([&] {
    BrowserDriver driver(Choose(kToAlpha));
    dialog.m_btnSearch->click();
    opened = driver.Opened();
  });
  EXPECT_EQ(desktop.Boxes().size(), 2u);
  EXPECT_TRUE(opened);
  EXPECT_EQ(location, "\\\\ALPHA");
  EXPECT_FALSE(dialog.m_btnSearch->isEnabled());
}

}  // namespace
