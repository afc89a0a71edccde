// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "BrowserDriver.h"
#include "LocatorFixture.h"
#include "res/DialogTemplates.h"
#include "ui/FolderBrowserDlg.h"
#include "ui/framework/ResultList.h"
#include "ui/framework/ShownText.h"

namespace locator_test {
namespace {

TEST(ShownText, EveryOddByteShowsEscapedAndNothingElseChanges) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* fromBytes;
    const char* fromProgram;
  };
  const Row rows[] = {
      {"plain UTF-8 stays", "\\\\ALPHA\\B\xc3\xbchne", "\\\\ALPHA\\Bühne", "\\\\ALPHA\\Bühne"},
      {"a Latin-1 byte", "D\xe4T", "D\\xe4T", "D\\xe4T"},
      {"an overlong slash, byte by byte", "a\xc0\xaf" "b", "a\\xc0\\xafb", "a\\xc0\\xafb"},
      {"a sequence cut short", "\xe2\x82", "\\xe2\\x82", "\\xe2\\x82"},
      {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
      {"control bytes only from outside", "two\nlines\x7f", "two\\x0alines\\x7f", "two\nlines\x7f"},
      {"a right-to-left override, byte by byte", "\\\\EVIL4\\\xe2\x80\xaetxt.exe",
       "\\\\EVIL4\\\\xe2\\x80\\xaetxt.exe", "\\\\EVIL4\\\\xe2\\x80\\xaetxt.exe"},
      {"a right-to-left isolate", "a\xe2\x81\xa7" "b", "a\\xe2\\x81\\xa7b", "a\\xe2\\x81\\xa7b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ShownText::FromBytes(row.bytes), QString::fromUtf8(row.fromBytes));
    EXPECT_EQ(ShownText::FromProgram(row.bytes), QString::fromUtf8(row.fromProgram));
  }
  // Two names that differ only in their odd bytes never look alike.
  EXPECT_NE(ShownText::FromBytes("D\xe4T"), ShownText::FromBytes("D\xe5T"));
}

const char* const kOddOffice =
    "network \"Simulated Network\"\n"
    "  domain WORKGROUP\n"
    "    server \\\\ALPHA\n"
    "      share \\\\ALPHA\\DATA dir=alpha/data\n"
    "      share \"\\\\\\\\ALPHA\\\\D\\xe4T\" dir=alpha/latin\n"
    "      share \"\\\\\\\\ALPHA\\\\C\\x01T\" dir=alpha/control\n"
    "      share \"\\\\\\\\ALPHA\\\\\\xe2\\x80\\xaetxt.exe\" dir=alpha/rlo\n"
    "      share \\\\ALPHA\\Bühne dir=alpha/utf8\n";

const QStringList kToAlpha{"Network", "Simulated Network", "WORKGROUP", "ALPHA"};

struct OddName {
  const char* name;
  std::string location;
  QString shownLocation;
  QString shownShare;
};

const OddName kOddNames[] = {
    {"ill-formed UTF-8", "\\\\ALPHA\\D\xe4T", "\\\\ALPHA\\D\\xe4T", "D\\xe4T"},
    {"a control byte", "\\\\ALPHA\\C\x01T", "\\\\ALPHA\\C\\x01T", "C\\x01T"},
    {"a right-to-left override", "\\\\ALPHA\\\xe2\x80\xaetxt.exe", "\\\\ALPHA\\\\xe2\\x80\\xaetxt.exe",
     "\\xe2\\x80\\xaetxt.exe"},
};

class ShownTextDialogTest : public LocatorFixture {
 protected:
  void SetUp() override {
    LoadNetwork(kOddOffice);
    for (const char* share : {"alpha/data", "alpha/latin", "alpha/control", "alpha/utf8", "alpha/rlo"})
      PlaceMarker(share);
  }

  // Runs the dialog, lets `put` bring a location into the edit box, checks what the box shows,
  // presses OK and gives back what was written.
  std::string ThroughTheEditBox(const std::function<void(CLocatorDlg&)>& put, const QString& shown) {
    // OK must write something else than what was there.
    WriteRefFile("\\\\ALPHA\\DATA");
    const int end = RunStartup("", [&](CLocatorDlg& dialog) {
      put(dialog);
      EXPECT_EQ(LocationField(dialog)->text(), shown);
      dialog.m_btnOK->click();
    });
    EXPECT_EQ(end, platform::IDOK);
    return RefFile();
  }
};

TEST_F(ShownTextDialogTest, OddNamesLeaveEveryWidgetAsTheirOwnBytes) {
  enum class Way { ResultList, EditBox, BrowserTree, BrowserTypedAsShown };
  const std::pair<Way, const char*> ways[] = {{Way::ResultList, "result list"},
                                              {Way::EditBox, "edit box"},
                                              {Way::BrowserTree, "browser's tree"},
                                              {Way::BrowserTypedAsShown, "browser's Name box, typed"}};
  for (const OddName& odd : kOddNames) {
    for (const auto& [way, wayName] : ways) {
      SCOPED_TRACE(std::string(odd.name) + " through the " + wayName);
      const auto put = [&, way = way](CLocatorDlg& dialog) {
        switch (way) {
          case Way::ResultList: {
            dialog.SetResult(odd.location, 0);
            dialog.FillResultList();
            const std::vector<std::string> entries = ListEntries(dialog);
            const auto found = std::find(entries.begin(), entries.end(), odd.location);
            ASSERT_NE(found, entries.end());
            const int row = static_cast<int>(found - entries.begin());
            EXPECT_EQ(dialog.m_listResults->item(row)->text(), odd.shownLocation);
            dialog.m_listResults->SetCurSel(row);
            DoubleClickRow(dialog, row);
            break;
          }
          case Way::EditBox:
            dialog.SetDlgItemText(res::IDC_LOCATION, odd.location);
            break;
          case Way::BrowserTree:
          case Way::BrowserTypedAsShown: {
            BrowserDriver driver([&](FolderBrowserDlg& browser) {
              QTreeWidgetItem* share = OpenPath(browser, kToAlpha + QStringList{odd.shownShare});
              ASSERT_NE(share, nullptr);
              if (way == Way::BrowserTree) {
                TreeOf(browser)->setCurrentItem(share);
                EXPECT_EQ(EditOf(browser)->text(), odd.shownShare);
              } else {
                TreeOf(browser)->setCurrentItem(share->parent());
                EditOf(browser)->clear();
                TypeInto(EditOf(browser), odd.shownShare);
              }
              PressOk(browser);
            });
            dialog.m_btnBrowse->click();
            EXPECT_TRUE(driver.Opened());
            break;
          }
        }
      };
      EXPECT_EQ(ThroughTheEditBox(put, odd.shownLocation), odd.location);
    }
  }
}

TEST_F(ShownTextDialogTest, EditedTextLeavesAsTyped) {
  const std::string typed = "\\\\ALPHA\\B\xc3\xbchne";
  const QString shownTyped = QString::fromUtf8(typed);
  const OddName& odd = kOddNames[0];
  struct Row {
    const char* name;
    std::function<void(CLocatorDlg&)> put;
  };
  const Row rows[] = {
      {"the edit box, over a shown odd name",
       [&](CLocatorDlg& dialog) {
         dialog.SetDlgItemText(res::IDC_LOCATION, odd.location);
         LocationField(dialog)->selectAll();
         Type(LocationField(dialog), typed);
       }},
      {"the browser's Name box, a name the tree does not show",
       [&](CLocatorDlg& dialog) {
         BrowserDriver driver([&](FolderBrowserDlg& browser) {
           ASSERT_NE(OpenPath(browser, kToAlpha + QStringList{odd.shownShare}), nullptr);
           EditOf(browser)->clear();
           TypeInto(EditOf(browser), shownTyped.mid(2));
           PressOk(browser);
         });
         dialog.m_btnBrowse->click();
         EXPECT_TRUE(driver.Opened());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ThroughTheEditBox(row.put, shownTyped), typed);
  }
}

}  // namespace
}  // namespace locator_test
