// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "BrowserDriver.h"
#include "LocatorFixture.h"
#include "system/Shell.h"
#include "network/sim/SimNetwork.h"
#include "res/DialogTemplates.h"
#include "res/StringTable.h"
#include "ui/AboutDlg.h"
#include "ui/framework/AccessibleLabel.h"
#include "ui/clip/AnimateCtrl.h"
#include "ui/FolderBrowserDlg.h"
#include "ui/framework/QtMessageBox.h"
#include "ui/framework/ResultList.h"
#include "ui/framework/SystemMenu.h"

namespace locator_test {
namespace {

// Reads the dialogs as a screen reader would, through the accessible interfaces Qt provides for
// their widgets, and checks the names, descriptions and states found there. A walk collects the
// interfaces below a window, and a shared check compares the name of each input or list with the
// label tied to it as buddy. Other tests work the folder browser and the system menu by key
// presses. Modal boxes are inspected from a timer started before the box opens, because the
// opening call returns only after the box has closed. The last test lays out a message box's text
// again to see on which lines a path falls.
const char* const kNetwork =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\ALPHA\n"
    "      share \\\\ALPHA\\DATA dir=alpha/data\n";

// Used in two places that have to agree: the walk stops at these roles, and the name check demands
// a label for them.
bool TakesInputOrShowsResults(QAccessible::Role role) {
  return role == QAccessible::EditableText || role == QAccessible::List || role == QAccessible::Tree ||
         role == QAccessible::Table;
}

// Controls that a screen reader presents by a name: buttons, pictures, progress, and widgets that
// draw for themselves (the animation). Containers and static texts are not among them.
bool ShowsSomethingOfItsOwn(QAccessibleInterface& node) {
  switch (node.role()) {
    case QAccessible::Button:
    case QAccessible::ProgressBar:
    case QAccessible::Graphic:
    case QAccessible::Animation:
      return true;
    // Qt reports a plain widget as Client. With children it is a container and needs no name;
    // without any it is taken to draw its own content and does need one.
    case QAccessible::Client:
      return node.childCount() == 0;
    default:
      return false;
  }
}

// What a screen reader finds in a window: every interface below it, down to the controls (the
// rows of lists and trees are the views' own business).
void Walk(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& found) {
  // Covers both a window without an interface and a child that comes back null, so the callers
  // need no check of their own.
  if (node == nullptr) return;
  found.push_back(node);
  // The node is stored before this test, so a list or tree is itself found while its rows are left
  // out.
  if (TakesInputOrShowsResults(node->role())) return;
  for (int index = 0; index < node->childCount(); ++index) Walk(node->child(index), found);
}

// Searches the control's whole window, because a label is usually a sibling of its buddy and not
// its parent or child. Gives null when no label names the control.
const QLabel* LabelOf(const QWidget* control) {
  for (const QLabel* label : control->window()->findChildren<QLabel*>())
    if (label->buddy() == control) return label;
  return nullptr;
}

// Every editable or list control carries a name, and it is its label's text; buttons and other
// visible controls are named as well. The number of controls checked that take input or show
// results.
int ExpectEveryControlNamed(QWidget& window) {
  std::vector<QAccessibleInterface*> nodes;
  Walk(QAccessible::queryAccessibleInterface(&window), nodes);
  int inputs = 0;
  for (QAccessibleInterface* node : nodes) {
    auto* widget = qobject_cast<QWidget*>(node->object());
    // Interfaces without a widget behind them are passed over, and so is the window, which the
    // walk always puts first.
    if (widget == nullptr || widget == &window) continue;
    const QString name = node->text(QAccessible::Name);
    SCOPED_TRACE(widget->metaObject()->className() + (" " + name).toStdString());
    if (TakesInputOrShowsResults(node->role())) {
      ++inputs;
      const QLabel* label = LabelOf(widget);
      EXPECT_NE(label, nullptr) << "no label names it";
      // EXPECT_NE lets the function run on, so without this the next lines would read the text of
      // a null label.
      if (label == nullptr) continue;
      EXPECT_FALSE(name.isEmpty());
      // The label's text goes through the conversion that turns it into a name, so the two are
      // compared as names and not as raw label text.
      EXPECT_EQ(name, AccessibleLabel::NameFromLabel(label->text()));
    } else if (!node->state().invisible && ShowsSomethingOfItsOwn(*node)) {
      // Hidden controls are let off, since a screen reader skips them.
      EXPECT_FALSE(name.isEmpty()) << "role " << node->role();
    }
  }
  // The count lets a caller prove that the walk reached the controls; a walk that found nothing
  // would otherwise pass without a single check.
  return inputs;
}

// Qt keeps the interface in its own cache, so callers must not delete it.
QAccessibleInterface* Interface(CLocatorDlg& dialog, int id) {
  return QAccessible::queryAccessibleInterface(dialog.GetDlgItem(id));
}

class AccessibilityTest : public LocatorFixture {
 protected:
  void SetUp() override {
    LoadNetwork(kNetwork);
    // The path is the directory that the share in the network text is mapped to, so the two have
    // to be changed together.
    PlaceMarker("alpha/data");
  }
};

TEST_F(AccessibilityTest, MainDialogNamesFollowTheLabels) {
  RunStartup("", [&](CLocatorDlg& dialog) {
    // The two are the location field and the results list.
    EXPECT_EQ(ExpectEveryControlNamed(dialog), 2);
    EXPECT_EQ(Interface(dialog, res::IDC_LOCATION)->text(QAccessible::Name),
              QString::fromStdString(LoadResourceString(IDS_LOCATION_LABEL)));
    EXPECT_EQ(Interface(dialog, res::IDC_RESULTS)->text(QAccessible::Name), "The current server location is:");

    // Idle after a search: the list's label, and with it the list's name, changes.
    dialog.SetSearching(false);
    EXPECT_EQ(Interface(dialog, res::IDC_RESULTS)->text(QAccessible::Name),
              QString::fromStdString(LoadResourceString(IDS_SEARCH_RESULTS)));
    // Run again because the label's text has changed since the first pass, and the list's name
    // must have followed it.
    ExpectEveryControlNamed(dialog);

    // The status line reads as its new text. (Offscreen, Qt sends no change events to listen to.)
    LocationField(dialog)->clear();
    // With the field empty and no row selected or current, OK has no location to take, so the
    // dialog stays open and puts its message in the status line.
    dialog.m_listResults->clearSelection();
    dialog.m_listResults->setCurrentRow(-1);
    dialog.m_btnOK->click();
    QAccessibleInterface* status = Interface(dialog, res::IDC_STATUS);
    EXPECT_EQ(status->text(QAccessible::Name), "Please enter a server location or press Cancel");
    dialog.m_btnCancel->click();
  });
}

TEST_F(AccessibilityTest, SearchStateIsReadFromTheButtonsAndTheAnimation) {
  RunStartup("", [&](CLocatorDlg& dialog) {
    QAccessibleInterface* animation = QAccessible::queryAccessibleInterface(dialog.m_animate);
    EXPECT_FALSE(animation->text(QAccessible::Name).isEmpty());
    struct Row {
      bool searching;
      const char* description;
    };
    // Searching comes first and idle second, so the idle row also shows that the state is undone
    // and not merely left at its starting values.
    for (const Row row : {Row{true, "A search is running"}, Row{false, "No search is running"}}) {
      SCOPED_TRACE(row.searching);
      dialog.SetSearching(row.searching);
      // Stop is the opposite of Search and OK: it can be used just while a search runs.
      EXPECT_EQ(Interface(dialog, res::IDC_STOP)->state().disabled, !row.searching);
      EXPECT_EQ(Interface(dialog, res::IDC_SEARCH)->state().disabled, row.searching);
      EXPECT_EQ(Interface(dialog, res::IDC_OK)->state().disabled, row.searching);
      EXPECT_EQ(animation->text(QAccessible::Description), row.description);
      // Idle hides the animation, and a screen reader then skips it.
      EXPECT_EQ(animation->state().invisible, !row.searching);
    }
    dialog.m_btnCancel->click();
  });
}

TEST_F(AccessibilityTest, AboutBoxIsNamedThroughout) {
  RunStartup("", [&](CLocatorDlg& dialog) {
    bool checked = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
      // The timer is not stopped, so this flag keeps later ticks from checking and clicking a
      // second time.
      if (about == nullptr || checked) return;
      checked = true;
      // Zero, because the box has neither an input nor a list; the call still checks that its
      // button and picture are named.
      EXPECT_EQ(ExpectEveryControlNamed(*about), 0);
      std::vector<QAccessibleInterface*> nodes;
      Walk(QAccessible::queryAccessibleInterface(about), nodes);
      // The shared check does not look at static texts, so the version line is looked for among
      // all the names.
      QStringList names;
      for (QAccessibleInterface* node : nodes) names << node->text(QAccessible::Name);
      EXPECT_TRUE(names.contains("Tollvane Version 1.0"));
      EXPECT_TRUE(names.contains("OK"));
      about->findChild<QPushButton*>()->click();
    });
    closer.start();
    // Blocks until the timer's handler has clicked the button, so the flag on the next line shows
    // that the checks ran while the box was open.
    dialog.OnSysCommand(CLocatorDlg::IDM_ABOUTBOX, 0);
    EXPECT_TRUE(checked);
    dialog.m_btnCancel->click();
  });
}

TEST(BrowserAccessibilityTest, TreeAndNameBoxAreNamedAndWorkFromTheKeyboard) {
  TempDir directory;
  std::string error;
  auto backend = platform::sim::ParseSimNetwork(kNetwork, directory.Path(), error);
  ASSERT_NE(backend, nullptr) << error;
  platform::System system(std::move(backend));
  FolderBrowserDlg browser(system.Network(), "Select the Quenlith server:", platform::BIF_EDITBOX);
  browser.show();
  QApplication::setActiveWindow(&browser);
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &browser; }));
  EXPECT_EQ(ExpectEveryControlNamed(browser), 2);
  QTreeWidget* tree = TreeOf(browser);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(tree)->text(QAccessible::Name), "Select the Quenlith server:");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(EditOf(browser))->text(QAccessible::Name), "Name:");

  // Down to the provider, Right to open it, Down to the workgroup once it is read, and on to
  // the server; Enter takes nothing before the server, which is the first item with a UNC path.
  ASSERT_NE(WaitForItem(tree, "Simulated Network"), nullptr);
  PressKey(tree, Qt::Key_Down);
  EXPECT_EQ(tree->currentItem()->text(0), "Simulated Network");
  PressKey(tree, Qt::Key_Right);
  ASSERT_NE(WaitForItem(tree, "WORKGROUP"), nullptr);
  PressKey(tree, Qt::Key_Down);
  EXPECT_EQ(tree->currentItem()->text(0), "WORKGROUP");
  EXPECT_EQ(EditOf(browser)->text(), "WORKGROUP");
  PressKey(tree, Qt::Key_Return);
  EXPECT_NE(browser.result(), QDialog::Accepted);
  EXPECT_TRUE(browser.isVisible());
  PressKey(tree, Qt::Key_Right);
  ASSERT_NE(WaitForItem(tree, "ALPHA"), nullptr);
  PressKey(tree, Qt::Key_Down);
  EXPECT_EQ(tree->currentItem()->text(0), "ALPHA");

  // Tab goes round the tree, the name box and the two buttons.
  tree->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> order{tree};
  for (int step = 0; step < 4 && QApplication::focusWidget() != nullptr; ++step) {
    PressKey(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[1], EditOf(browser));
  EXPECT_NE(qobject_cast<QPushButton*>(order[2]), nullptr);
  EXPECT_NE(qobject_cast<QPushButton*>(order[3]), nullptr);
  EXPECT_EQ(order[4], tree);

  PressKey(tree, Qt::Key_Return);
  EXPECT_EQ(browser.result(), QDialog::Accepted);
  ASSERT_TRUE(browser.Chosen().has_value());
  EXPECT_EQ(browser.Chosen()->displayName, "ALPHA");
}

}  // namespace
}  // namespace locator_test

namespace locator_test {
namespace {

TEST_F(AccessibilityTest, MenuKeysOpenTheSystemMenuAtTheFocusedControl) {
  RunStartup("", [&](CLocatorDlg& dialog) {
    QApplication::setActiveWindow(&dialog);
    struct Row {
      int key;
      Qt::KeyboardModifiers modifiers;
      QWidget* focus;
    };
    for (const Row& row : {Row{Qt::Key_Menu, Qt::NoModifier, dialog.m_btnBrowse},
                           Row{Qt::Key_F10, Qt::ShiftModifier, dialog.m_btnSearch}}) {
      SCOPED_TRACE(row.key);
      row.focus->setFocus(Qt::TabFocusReason);
      PressKey(row.focus, row.key, row.modifiers);
      QMenu& menu = dialog.GetSystemMenu()->Menu();
      EXPECT_TRUE(WaitFor([&] { return menu.isVisible(); }, 2s));
      // The menu's top left corner belongs at the control's bottom left corner: for a button 25
      // pixels high, that is the point (0, 25) within the button.
      EXPECT_EQ(menu.pos(), row.focus->mapToGlobal(QPoint(0, row.focus->height())));
      // The next row waits for the same menu to become visible, and would pass at once if it were
      // still open.
      menu.hide();
    }
    dialog.m_btnCancel->click();
  });
}

// The write-failure box names the home directory: the path stays on one line, shortened in the
// middle only when no box could be wide enough for it.
TEST(MessageBoxPathTest, PathStaysOnOneLine) {
  const QString prefix = QStringLiteral("Unable to write root.ref file. Check the permissions on the directory: ");
  struct Row {
    const char* name;
    QString path;
    bool shortened;
  };
  // The short path holds a space, where a line could otherwise break. The long one has 184
  // characters, 120 of them in a single directory name, and is the one expected to be cut.
  const Row rows[] = {
      {"short", QStringLiteral("/home/ann/Quenlith Suite/Client"), false},
      {"long", QStringLiteral("/srv/") + QString(40, QLatin1Char('a')) + QStringLiteral("/deep/") +
                   QString(120, QLatin1Char('b')) + QStringLiteral("/Suite/Client"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QString shown;
    int labelWidth = 0;
    QFont font;
    QTimer inspector;
    inspector.setInterval(10);
    QObject::connect(&inspector, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      inspector.stop();
      // This is the object name Qt gives to the text label of its message box. If the label is not
      // found, the text stays empty and the assertion after the call fails.
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      if (label != nullptr) {
        // Copied out now, because the box closes a few lines on and the layout is checked only
        // after the call has returned.
        shown = label->text();
        labelWidth = label->contentsRect().width();
        font = label->font();
      }
      box->accept();
    });
    inspector.start();
    QtMessageBox::Show((prefix + row.path).toStdString(), platform::MB_OK | platform::MB_ICONWARNING);
    ASSERT_FALSE(shown.isEmpty());

    // Laid out as the label lays it out: every line of the text, and where the path lands.
    QTextDocument document;
    document.setDefaultFont(font);
    // A text document has a margin by default, which would leave the text less width than the
    // label gives it.
    document.setDocumentMargin(0);
    document.setPlainText(shown);
    document.setTextWidth(labelWidth);
    ASSERT_GT(document.size().height(), 0);  // lays the text out
    ASSERT_TRUE(shown.startsWith(prefix));
    QString path = shown.mid(prefix.size());
    // Takes out the word joiners (U+2060) and turns no-break spaces back into plain ones, as these
    // are there to prevent line breaks and are not part of the path.
    path.remove(QChar(0x2060)).replace(QChar(QChar::Nbsp), QLatin1Char(' '));
    // Compares two yes-or-no values: the short path must come through unchanged, and the long one
    // must differ.
    EXPECT_EQ(path != row.path, row.shortened) << path.toStdString();
    if (row.shortened) {
      EXPECT_TRUE(path.startsWith(QStringLiteral("/srv/aaa")));
      EXPECT_TRUE(path.endsWith(QStringLiteral("/Suite/Client")));
    }
    const int start = static_cast<int>(prefix.size());
    const int end = static_cast<int>(shown.size()) - 1;
    const QTextBlock block = document.findBlock(start);
    // Line numbers count within a paragraph, so they can be compared only when both ends of the
    // path lie in the same one.
    ASSERT_EQ(document.findBlock(end), block) << "the path is cut into paragraphs";
    // The layout counts positions from the start of its block, while the document counts them from
    // the start of the text.
    const QTextLine first = block.layout()->lineForTextPosition(start - block.position());
    const QTextLine last = block.layout()->lineForTextPosition(end - block.position());
    ASSERT_TRUE(first.isValid() && last.isValid());
    EXPECT_EQ(first.lineNumber(), last.lineNumber());
    // The natural width can be fractional, so one pixel is allowed for rounding.
    EXPECT_LE(last.naturalTextWidth(), labelWidth + 1);
  }
}

}  // namespace
}  // namespace locator_test
