// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/RecordingDesktop.h"
#include "system/Desktop.h"
#include "system/MessageBox.h"
#include "system/WaitCursor.h"

namespace {

using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::MB_DEFBUTTON2;
using platform::MB_ICONINFORMATION;
using platform::MB_ICONQUESTION;
using platform::MB_ICONWARNING;
using platform::MB_OK;
using platform::MB_YESNO;

// What a box is shown with, and what answers it when nobody sits at the desktop.
TEST(DesktopTest, BoxesGetTheWarningIconUnlessTheyNameOneAndUnattendedTheDefaultButtonAnswers) {
  struct Case {
    const char* name;
    unsigned asked;
    unsigned shown;
    int unattendedAnswer;
  };
  const Case cases[] = {
      {"a notice", MB_OK, MB_OK | MB_ICONWARNING, IDOK},
      {"a notice with its own icon", MB_OK | MB_ICONINFORMATION, MB_OK | MB_ICONINFORMATION, IDOK},
      {"a question", MB_YESNO, MB_YESNO | MB_ICONWARNING, IDYES},
      {"a question whose default is No", MB_YESNO | MB_DEFBUTTON2, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, IDNO},
      {"a question with the question icon", MB_YESNO | MB_ICONQUESTION, MB_YESNO | MB_ICONQUESTION, IDYES},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RecordingDesktop desktop;
    EXPECT_EQ(platform::ShowMessageBox(desktop, "text", row.asked), row.unattendedAnswer);
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    EXPECT_EQ(desktop.Boxes()[0].flags, row.shown);
    platform::UnattendedDesktop unattended;
    EXPECT_EQ(platform::ShowMessageBox(unattended, "text", row.asked), row.unattendedAnswer);
  }
}

TEST(DesktopTest, TheBusyCursorShowsWhileTheCountIsAboveZeroAndGoesWithTheCount) {
  RecordingDesktop desktop;
  {
    platform::WaitCursor cursor(desktop);
    cursor.End();  // at zero: stays there, nothing shown or hidden
    cursor.Begin();
    cursor.Begin();
    cursor.End();
    EXPECT_TRUE(desktop.Busy());
    cursor.End();
    cursor.End();
    EXPECT_EQ(cursor.Count(), 0);
    cursor.Begin();
    EXPECT_EQ(cursor.Count(), 1);
    // Goes away raised, as when the dialog closes during a search: nobody would end it later.
  }
  EXPECT_EQ(desktop.CursorChanges(), (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(desktop.Busy());
}

}  // namespace
