// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <filesystem>
#include <optional>

#include "LocatorFixture.h"
#include "res/DialogTemplates.h"
#include "res/StringTable.h"
#include "ui/framework/QtMessageBox.h"
#include "ui/framework/ResultList.h"
#include "ui/framework/SystemMenu.h"

namespace locator_test {
namespace {

// Drives the main dialog through start-up, OK, Cancel and its result list, on one simulated server
// whose shares differ in whether a location there can be proven. Each test hands its steps to
// RunStartup, which runs them inside the modal loop. The dialog is gone when that call returns, so
// the steps copy what they see into locals and the expectations follow afterwards. Table tests
// share one temporary directory among their rows, and so set up the reference file anew for each
// row.
const char* const kOffice =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\ALPHA\n"
    "      share \\\\ALPHA\\DATA dir=alpha/data\n"
    "      share \\\\ALPHA\\Quenlit$ dir=alpha/hidden hidden=yes\n"
    "      share \\\\ALPHA\\EMPTY dir=alpha/empty\n"
    "      share \"\\\\\\\\ALPHA\\\\D\\xe4T\" dir=alpha/latin\n"
    "      share \\\\ALPHA\\Bühne dir=alpha/utf8\n";

class LocatorDlgTest : public LocatorFixture {
 protected:
  // Each share gets the marker that proves it except alpha/empty, whose directory exists without
  // one: \\ALPHA\EMPTY can be reached but is not a valid location.
  void SetUp() override {
    LoadNetwork(kOffice);
    PlaceMarker("alpha/data");
    PlaceMarker("alpha/hidden");
    PlaceMarker("alpha/latin");
    PlaceMarker("alpha/utf8");
    directory.MakeDirectory("alpha/empty");
  }

  // Counts how often the log announces a proof. The search resumes one character after each hit
  // and ends at npos, so an empty log gives 0.
  static int Checks(const std::string& log) {
    int count = 0;
    for (size_t at = log.find("Checking for the following server location: "); at != std::string::npos;
         at = log.find("Checking for the following server location: ", at + 1))
      ++count;
    return count;
  }
};

struct Shown {
  std::vector<std::string> list;
  std::string location;
  std::string status;
  std::string listLabel;
  std::string instructions;
  std::string locationLabel;
};

// The braces fill Shown by position. The last five fields are all strings, so a changed order
// would still compile and compare the wrong texts.
Shown Capture(CLocatorDlg& dialog) {
  return Shown{ListEntries(dialog),
               LocationField(dialog)->text().toStdString(),
               LabelText(dialog, res::IDC_STATUS),
               LabelText(dialog, res::IDC_LIST_LABEL),
               LabelText(dialog, res::IDC_INSTRUCTIONS),
               LabelText(dialog, res::IDC_LOCATION_LABEL)};
}

TEST_F(LocatorDlgTest, StartupHandOverShowsTheCurrentLocation) {
  struct Row {
    const char* name;
    std::optional<std::string> refFile;
    std::vector<std::string> list;
    std::string location;
    std::string status;
  };
  const Row rows[] = {
      {"no reference file", std::nullopt, {"No Current Server Directory"}, "", ""},
      {"proven, shown without its trailing backslash", "\\\\ALPHA\\DATA\\", {"\\\\ALPHA\\DATA"}, "\\\\ALPHA\\DATA", ""},
      {"not proven", "\\\\ALPHA\\EMPTY", {"Invalid Directory: \\\\ALPHA\\EMPTY"}, "",
       "The current server directory is invalid"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes what the row before may have left; a file that is not there is no error for remove.
    std::filesystem::remove(directory / (std::string(kHome) + "/root.ref"));
    if (row.refFile) WriteRefFile(*row.refFile);
    Shown shown;
    const int end = RunStartup("", [&](CLocatorDlg& dialog) {
      shown = Capture(dialog);
      dialog.m_btnCancel->click();
    });
    EXPECT_EQ(end, platform::IDCANCEL);
    EXPECT_EQ(shown.list, row.list);
    EXPECT_EQ(shown.location, row.location);
    EXPECT_EQ(shown.status, row.status);
    EXPECT_EQ(shown.listLabel, "The current server location is:");
    EXPECT_EQ(shown.instructions, LoadResourceString(IDS_IDLE));
    EXPECT_EQ(shown.locationLabel, "Server name and share point:");
  }
}

TEST_F(LocatorDlgTest, OkProvesTheLocationBeforeAcceptingIt) {
  struct Row {
    const char* name;
    std::optional<std::string> refFile;
    std::optional<std::string> typed;  // replaces the field's text when given
    int selectRow;
    int presses;
    bool enterKey;
    int end;  // 0: the dialog is still open after the presses
    std::string refAfter;
    std::string field;
    std::string status;
    int checks;  // proofs that the presses made
  };
  const std::string invalid = "The path you entered is not a valid Quenlith server location.";
  const Row rows[] = {
      {"empty field, nothing selected", std::nullopt, "", -1, 1, false, 0, "", "",
       "Please enter a server location or press Cancel", 0},
      {"empty field, the selected entry is taken", "\\\\ALPHA\\DATA", "", 0, 1, false, platform::IDOK,
       "\\\\ALPHA\\DATA", "", "", 1},
      {"typed and proven, with Enter", std::nullopt, "\\\\ALPHA\\DATA", -1, 1, true, platform::IDOK,
       "\\\\ALPHA\\DATA", "", "", 1},
      {"ends in $: rejected without a retry", std::nullopt, "\\\\ALPHA\\NOPE$", -1, 1, false, 0, "",
       "\\\\ALPHA\\NOPE$", invalid, 1},
      {"the retry with \\Quenlit$ is proven", std::nullopt, "\\\\ALPHA", -1, 1, true, platform::IDOK,
       "\\\\ALPHA\\Quenlit$", "", "", 2},
      {"both fail, the second OK does not extend again", std::nullopt, "\\\\ALPHA\\EMPTY", -1, 2, false, 0,
       "", "\\\\ALPHA\\EMPTY\\Quenlit$", invalid, 3},
      {"non-ASCII text keeps its bytes", std::nullopt, "\\\\ALPHA\\Bühne", -1, 1, false, platform::IDOK,
       "\\\\ALPHA\\Bühne", "", "", 1},
      {"an smb address is proven and recorded as its UNC path", std::nullopt, "smb://ALPHA/DATA", -1, 1, true,
       platform::IDOK, "\\\\ALPHA\\DATA", "", "", 1},
      {"an address with double slashes likewise", std::nullopt, "//ALPHA/DATA", -1, 1, false, platform::IDOK,
       "\\\\ALPHA\\DATA", "", "", 1},
      {"a server's address gets the share appended as a UNC path would", std::nullopt, "smb://ALPHA/", -1, 1,
       false, platform::IDOK, "\\\\ALPHA\\Quenlit$", "", "", 2},
      {"escapes decoded, the user dropped", std::nullopt, "smb://alice@ALPHA:445/Quenlit%24/", -1, 1, false,
       platform::IDOK, "\\\\ALPHA\\Quenlit$", "", "", 1},
      {"an address that fails shows its UNC path extended", std::nullopt, "smb://ALPHA/EMPTY", -1, 1, false, 0,
       "", "\\\\ALPHA\\EMPTY\\Quenlit$", invalid, 2},
      {"another port: refused unproven, the field as typed", std::nullopt, "smb://ALPHA:139/DATA", -1, 1, false,
       0, "", "smb://ALPHA:139/DATA", invalid, 0},
      {"the placeholder cannot be taken", std::nullopt, "", 0, 1, true, 0, "", "",
       "Please enter a server location or press Cancel", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(directory / (std::string(kHome) + "/root.ref"));
    std::filesystem::remove(directory / "ERROR.log");
    if (row.refFile) WriteRefFile(*row.refFile);
    Shown after;
    int checksBefore = 0;
    const int end = RunStartup("-ls", [&](CLocatorDlg& dialog) {
      checksBefore = Checks(ErrorLog());
      QLineEdit* field = LocationField(dialog);
      if (row.typed) {
        field->clear();
        Type(field, *row.typed);
      }
      if (row.selectRow >= 0) dialog.m_listResults->SetCurSel(row.selectRow);
      for (int press = 0; press < row.presses && dialog.isVisible(); ++press) {
        if (row.enterKey)
          PressKey(field, Qt::Key_Return);
        else
          dialog.m_btnOK->click();
      }
      if (!dialog.isVisible()) return;
      after = Capture(dialog);
      dialog.m_btnCancel->click();
    });
    EXPECT_EQ(end, row.end == 0 ? platform::IDCANCEL : row.end);
    EXPECT_EQ(Checks(ErrorLog()) - checksBefore, row.checks);
    EXPECT_EQ(RefFile(), row.refAfter);
    // The log holds what was proven: UNC paths, never the address as typed.
    EXPECT_EQ(ErrorLog().find("smb:"), std::string::npos);
    EXPECT_EQ(ErrorLog().find("//"), std::string::npos);
    if (row.end == 0) {
      EXPECT_EQ(after.location, row.field);
      EXPECT_EQ(after.status, row.status);
    }
  }
}

TEST_F(LocatorDlgTest, TextThatIsNotUtf8SurvivesTheDialogByteForByte) {
  // A reference file from a system with an 8-bit code page: the bytes come back unchanged.
  const std::string latin = "\\\\ALPHA\\D\xe4T";
  // The byte E4 followed by T is not valid UTF-8. The network text names the same share in quotes,
  // with doubled backslashes and \xe4 as an escape, so the location is proven only if that byte
  // arrives unchanged.
  WriteRefFile(latin);
  std::vector<std::string> list;
  const int end = RunStartup("", [&](CLocatorDlg& dialog) {
    list = ListEntries(dialog);
    dialog.m_btnOK->click();
  });
  EXPECT_EQ(end, platform::IDOK);
  EXPECT_EQ(list, std::vector<std::string>{latin});
  EXPECT_EQ(RefFile(), latin);
}

// A find whose name carries control bytes is shown with them escaped, and still holds its bytes.
TEST_F(LocatorDlgTest, ControlBytesInAFindAreShownEscaped) {
  // The byte 1B becomes the four characters \x1b in the item's text, while GetText returns the
  // byte itself. The find is in row 0 because it sorts ahead of the notice that there is no
  // current directory.
  const std::string find = "\\\\EVIL\x1b[2J\\S\x01";
  QString shown;
  std::string held;
  RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.SetResult(find, 0);
    dialog.FillResultList();
    shown = dialog.m_listResults->item(0)->text();
    held = dialog.m_listResults->GetText(0);
    dialog.m_btnCancel->click();
  });
  EXPECT_EQ(shown.toStdString(), "\\\\EVIL\\x1b[2J\\S\\x01");
  EXPECT_EQ(held, find);
}

TEST_F(LocatorDlgTest, DoubleClickCopiesTheEntryIntoTheField) {
  WriteRefFile("\\\\ALPHA\\DATA");
  std::string field;
  RunStartup("", [&](CLocatorDlg& dialog) {
    LocationField(dialog)->clear();
    dialog.m_listResults->SetCurSel(0);
    DoubleClickRow(dialog, 0);
    field = LocationField(dialog)->text().toStdString();
    dialog.m_btnCancel->click();
  });
  EXPECT_EQ(field, "\\\\ALPHA\\DATA");
}

// "No Current Server Directory" names no location: neither a click, a double click nor the
// keyboard selects it, so it never reaches the field.
TEST_F(LocatorDlgTest, ThePlaceholderForNoCurrentLocationCannotBeTaken) {
  std::string field = "unset";
  int selected = 0;
  RunStartup("", [&](CLocatorDlg& dialog) {
    ASSERT_EQ(ListEntries(dialog), std::vector<std::string>{"No Current Server Directory"});
    dialog.m_listResults->setFocus();
    PressKey(dialog.m_listResults, Qt::Key_Down);
    PressKey(dialog.m_listResults, Qt::Key_Home);
    DoubleClickRow(dialog, 0);
    selected = dialog.m_listResults->GetCurSel();
    field = LocationField(dialog)->text().toStdString();
    dialog.m_btnCancel->click();
  });
  EXPECT_EQ(selected, ResultList::LB_ERR);
  EXPECT_EQ(field, "");
}

// What another program's drag offers: its bytes as it wrote them, in one format. (A QMimeData
// given a URI list itself would hold it as QUrls, which fold the host's case.)
class ForeignDrop : public QMimeData {
 public:
  ForeignDrop(QString format, QByteArray bytes) : format_(std::move(format)), bytes_(std::move(bytes)) {}
  bool hasFormat(const QString& format) const override { return format == format_; }
  QStringList formats() const override { return {format_}; }

 protected:
  QVariant retrieveData(const QString& format, QMetaType) const override {
    return format == format_ ? QVariant(bytes_) : QVariant();
  }

 private:
  QString format_;
  QByteArray bytes_;
};

// A folder dragged from a file manager arrives as a URI list, a copied address as plain text;
// either replaces the field's text with the UNC path it names, whether dropped on the field or
// on the dialog, and OK records that path.
TEST_F(LocatorDlgTest, ADroppedLocationReplacesTheField) {
  struct Row {
    const char* name;
    const char* format;
    QByteArray data;
    bool ontoField;
    std::string field;
  };
  const Row rows[] = {
      {"a URI list from a file manager, onto the field", "text/uri-list",
       "# dragged\r\nsmb://ALPHA/Quenlit%24/\r\nsmb://ALPHA/DATA/\r\n", true, "\\\\ALPHA\\Quenlit$"},
      {"plain text with double slashes, onto the dialog", "text/plain", "  //ALPHA/DATA\nmore\n", false,
       "\\\\ALPHA\\DATA"},
      {"a UNC path as plain text, onto the field", "text/plain", "\\\\ALPHA\\DATA", true, "\\\\ALPHA\\DATA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(directory / (std::string(kHome) + "/root.ref"));
    std::string field;
    bool accepted = false;
    const int end = RunStartup("", [&](CLocatorDlg& dialog) {
      QLineEdit* edit = LocationField(dialog);
      Type(edit, "typed before");
      QWidget* target = row.ontoField ? static_cast<QWidget*>(edit) : &dialog;
      const QPoint where = target->rect().center();
      ForeignDrop data(QString::fromLatin1(row.format), row.data);
      QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &enter);
      accepted = enter.isAccepted();
      QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &drop);
      field = edit->text().toStdString();
      dialog.m_btnOK->click();
      if (dialog.isVisible()) dialog.m_btnCancel->click();
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(field, row.field);
    EXPECT_EQ(end, platform::IDOK);
    EXPECT_EQ(RefFile(), row.field);
  }
}

TEST_F(LocatorDlgTest, EndingWithoutOkLeavesTheReferenceFileAlone) {
  enum class Way { CancelButton, EscapeKey, CloseBox, CloseMenuItem };
  struct Row {
    const char* name;
    Way way;
  };
  const Row rows[] = {{"Cancel button", Way::CancelButton},
                      {"Escape", Way::EscapeKey},
                      {"window closed", Way::CloseBox},
                      {"Close in the system menu", Way::CloseMenuItem}};
  // The line break, the second line and the byte FF would not survive a rewrite with a single
  // location, so any write to the file shows up in the comparison.
  const std::string bytes = "\\\\ALPHA\\DATA\r\nsecond line \xff\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteRefFile(bytes);
    const int end = RunStartup("", [&](CLocatorDlg& dialog) {
      QLineEdit* field = LocationField(dialog);
      field->clear();
      // This location can be proven, so it would be accepted if one of these ways out were taken
      // for OK.
      Type(field, "\\\\ALPHA\\Quenlit$");
      switch (row.way) {
        case Way::CancelButton:
          dialog.m_btnCancel->click();
          break;
        case Way::EscapeKey:
          // The key goes to the field, not to the dialog, as it would with the cursor there; it
          // has to reach the dialog from its child.
          PressKey(field, Qt::Key_Escape);
          break;
        case Way::CloseBox:
          dialog.close();
          break;
        case Way::CloseMenuItem:
          // Close is taken by position: it must remain the first action of the system menu.
          dialog.GetSystemMenu()->Menu().actions().first()->trigger();
          break;
      }
    });
    EXPECT_EQ(end, platform::IDCANCEL);
    EXPECT_EQ(RefFile(), bytes);
  }
}

TEST_F(LocatorDlgTest, ListSortsCaseInsensitivelyAndKeepsWhatItHolds) {
  std::vector<std::string> afterFill;
  std::vector<std::string> afterClear;
  std::string taken;
  std::array<std::string, kResultSlots> slotsAfterClear;
  RunStartup("", [&](CLocatorDlg& dialog) {
    const std::vector<std::string> finds = {"\\\\delta\\X", "\\\\Alpha\\X", "\\\\charlie\\X", "\\\\Bravo\\X"};
    for (size_t index = 0; index < finds.size(); ++index) dialog.SetResult(finds[index], static_cast<int>(index));
    dialog.FillResultList();
    afterFill = ListEntries(dialog);
    // Row 0 is counted after sorting: it holds \\Alpha\X, which was stored in slot 1. The field is
    // cleared next, so the text found in it can only come from the selection.
    dialog.m_listResults->SetCurSel(0);
    LocationField(dialog)->clear();
    dialog.TakeListSelection();
    taken = LocationField(dialog)->text().toStdString();
    dialog.ClearResultList();
    afterClear = ListEntries(dialog);
    slotsAfterClear = dialog.m_results;
    dialog.m_btnCancel->click();
  });
  // The last row is what tells this order from a plain byte order: N is 4E, below the backslash's
  // 5C, but n is 6E, above it. The four finds would come out the same either way.
  EXPECT_EQ(afterFill, (std::vector<std::string>{"\\\\Alpha\\X", "\\\\Bravo\\X", "\\\\charlie\\X", "\\\\delta\\X",
                                                 "No Current Server Directory"}));
  EXPECT_EQ(taken, "\\\\Alpha\\X");
  EXPECT_TRUE(afterClear.empty());
  // Clearing empties the stored results as well as the visible rows, so a later fill cannot bring
  // old finds back.
  for (const std::string& slot : slotsAfterClear) EXPECT_EQ(slot, "");
}

}  // namespace
}  // namespace locator_test

namespace locator_test {
namespace {

// The template has no maximise box: the dialog asks for none, and where the platform's title
// bar offers one anyway (Qt's own on Wayland), maximising leaves the dialog as it was.
TEST_F(LocatorDlgTest, MaximisingADialogWithoutAMaximiseBoxChangesNothing) {
  Qt::WindowFlags flags;
  QSize before, after;
  bool maximized = true;
  RunStartup("", [&](CLocatorDlg& dialog) {
    flags = dialog.windowFlags();
    before = dialog.size();
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    WaitFor([&] { return !dialog.isMaximized(); }, 2s);
    maximized = dialog.isMaximized();
    after = dialog.size();
    dialog.m_btnCancel->click();
  });
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(maximized);
  EXPECT_EQ(after, before);
}

// A message box has no maximise box either.
TEST(MessageBoxChrome, MaximisingAMessageBoxChangesNothing) {
  bool shown = false;
  bool maximized = true;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || shown) return;
    shown = true;
    box->setWindowState(box->windowState() | Qt::WindowMaximized);
    WaitFor([&] { return !box->isMaximized(); }, 2s);
    maximized = box->isMaximized();
    box->button(QMessageBox::Ok)->click();
  });
  timer.start();
  // Owned by the answering timer, so that it goes with this box: a guard left armed would close
  // whatever window is modal ten seconds on, in the middle of a later test.
  QTimer::singleShot(10000, &timer, [] {
    if (QWidget* open = QApplication::activeModalWidget()) open->close();
  });
  QtMessageBox::Show("Unable to automatically search the Novell Network", platform::MB_OK);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(maximized);
}

}  // namespace
}  // namespace locator_test
