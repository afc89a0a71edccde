// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "res/DialogTemplates.h"
#include "res/StringTable.h"
#include "ui/framework/DialogBuilder.h"

namespace {

// Builds dialogs from the resource templates with DialogBuilder and checks the resulting widgets.
// One test compares geometry, initial state and tab order with the main dialog's template; the
// other measures whether the texts fit their controls. Both take the template from here, give the
// builder the font that DialogFont derives from it, and find widgets by control id through
// Control. Everything is measured with the font in use, so the checks hold for whatever font the
// machine provides.
const res::DialogTemplate& Template(int id) {
  const res::DialogTemplate* found = res::FindDialogTemplate(id);
  EXPECT_NE(found, nullptr) << id;
  return *found;
}

// Gives the first control with this id, or null if the template built none.
QWidget* Control(const std::vector<BuiltControl>& controls, int id) {
  for (const BuiltControl& control : controls)
    if (control.id == id) return control.widget;
  return nullptr;
}

TEST(DialogBuilderTest, PlacesControlsInDialogUnitsOfTheDialogFont) {
  const res::DialogTemplate& main = Template(res::IDD_LOCATOR_DIALOG);
  const DialogBuilder builder(DialogBuilder::DialogFont(main));
  QDialog dialog;
  const std::vector<BuiltControl> controls = builder.Build(main, dialog);
  // One widget per template entry, so a control the builder skipped is noticed before the lookups
  // below rely on it.
  ASSERT_EQ(controls.size(), main.controls.size());

  const int x = builder.BaseUnitX();
  const int y = builder.BaseUnitY();
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height. Adding 2 or 4 before dividing rounds to the nearest pixel: with a base width of
  // 7, a width of 50 units is 352 / 4 = 88 pixels, where 350 / 4 would be cut to 87.
  EXPECT_EQ(dialog.size(), QSize((320 * x + 2) / 4, (200 * y + 4) / 8));
  // The OK button at 195, 178, 50 by 14.
  EXPECT_EQ(Control(controls, res::IDC_OK)->geometry(),
            QRect((195 * x + 2) / 4, (178 * y + 4) / 8, (50 * x + 2) / 4, (14 * y + 4) / 8));
  EXPECT_EQ(dialog.windowTitle(), "Tollvane");
  EXPECT_TRUE(qobject_cast<QPushButton*>(Control(controls, res::IDC_OK))->isDefault());
  EXPECT_FALSE(Control(controls, res::IDC_STOP)->isEnabled());
  EXPECT_EQ(qobject_cast<QLabel*>(Control(controls, res::IDC_INSTRUCTIONS))->text().toStdString(),
            LoadResourceString(IDS_IDLE));

  // Tab order is template order over the controls that take the focus.
  const std::vector<int> expected = {res::IDC_SEARCH, res::IDC_LOCATION, res::IDC_BROWSE, res::IDC_OK,
                                     res::IDC_CANCEL, res::IDC_RESULTS,  res::IDC_STOP};
  std::vector<int> tabOrder;
  QWidget* widget = Control(controls, res::IDC_SEARCH);
  // The focus chain is a ring and may also hold widgets that no template entry stands for. The
  // bound of twice the control count ends the walk even if a control is missing from the chain,
  // and the comparison then fails instead of looping forever.
  for (size_t step = 0; step < 2 * controls.size() && tabOrder.size() < expected.size(); ++step) {
    // Looks at the focus policy, not at whether the widget is enabled, so the disabled Stop button
    // still counts in the order.
    if (widget->focusPolicy() & Qt::TabFocus)
      for (const BuiltControl& control : controls)
        if (control.widget == widget) tabOrder.push_back(control.id);
    widget = widget->nextInFocusChain();
  }
  EXPECT_EQ(tabOrder, expected);
}

// Every text that a control can show fits its rectangle at the chosen font, without clipping.
TEST(DialogBuilderTest, EveryTextFitsItsControl) {
  struct Row {
    int dialogId;
    int controlId;
    std::string text;
  };
  // A control whose text changes while the program runs has a row for each text, since the longest
  // one decides whether the rectangle is large enough.
  const std::vector<Row> rows = {
      {res::IDD_LOCATOR_DIALOG, res::IDC_INSTRUCTIONS, LoadResourceString(IDS_IDLE)},
      {res::IDD_LOCATOR_DIALOG, res::IDC_INSTRUCTIONS, LoadResourceString(IDS_SEARCHING)},
      {res::IDD_LOCATOR_DIALOG, res::IDC_LIST_LABEL, "The current server location is:"},
      {res::IDD_LOCATOR_DIALOG, res::IDC_LIST_LABEL, LoadResourceString(IDS_SEARCH_RESULTS)},
      {res::IDD_LOCATOR_DIALOG, res::IDC_LOCATION_LABEL, LoadResourceString(IDS_LOCATION_LABEL)},
      {res::IDD_LOCATOR_DIALOG, res::IDC_STATUS, "The path you entered is not a valid Quenlith server location."},
      {res::IDD_LOCATOR_DIALOG, res::IDC_STATUS, "Please enter a server location or press Cancel"},
      {res::IDD_LOCATOR_DIALOG, res::IDC_STATUS, "The current server directory is invalid"},
      {res::IDD_LOCATOR_DIALOG, res::IDC_SEARCH, "Search"},
      {res::IDD_LOCATOR_DIALOG, res::IDC_STOP, "Stop"},
      {res::IDD_LOCATOR_DIALOG, res::IDC_BROWSE, "Browse"},
      {res::IDD_LOCATOR_DIALOG, res::IDC_OK, "OK"},
      {res::IDD_LOCATOR_DIALOG, res::IDC_CANCEL, "Cancel"},
      {res::IDD_ABOUTBOX, res::IDC_OK, "OK"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const res::DialogTemplate& dialogTemplate = Template(row.dialogId);
    const DialogBuilder builder(DialogBuilder::DialogFont(dialogTemplate));
    // A fresh dialog for each row, so a text set for one row cannot affect the next measurement.
    QDialog dialog;
    const std::vector<BuiltControl> controls = builder.Build(dialogTemplate, dialog);
    QWidget* widget = Control(controls, row.controlId);
    ASSERT_NE(widget, nullptr);
    const QString text = QString::fromStdString(row.text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(text);
      // Labels may use several lines, so the height the text takes at the label's width is
      // compared, not its length.
      EXPECT_LE(label->heightForWidth(label->width()), label->height());
    } else {
      // Other controls show one line. Two average character widths are added as an allowance for
      // the frame and margins around the text.
      const int needed = widget->fontMetrics().horizontalAdvance(text) + 2 * widget->fontMetrics().averageCharWidth();
      EXPECT_LE(needed, widget->width());
      EXPECT_LE(widget->fontMetrics().height(), widget->height());
    }
  }
  // The About box's statics, with the texts their template gives them.
  const res::DialogTemplate& about = Template(res::IDD_ABOUTBOX);
  const DialogBuilder builder(DialogBuilder::DialogFont(about));
  QDialog dialog;
  builder.Build(about, dialog);
  // These labels are found by type and keep their template text, so a static added to the About
  // box is covered without a new row.
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    // A label without text has nothing that could be clipped.
    if (label->text().isEmpty()) continue;
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
  }
}

}  // namespace
