// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/DialogBuilder.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "res/StringTable.h"
#include "ui/framework/AccessibleLabel.h"
#include "ui/clip/AnimateCtrl.h"
#include "ui/framework/ProgramIcon.h"
#include "ui/framework/ResultList.h"
#include "ui/framework/ShownText.h"

namespace {

int ScaleRounded(int value, int numerator, int denominator) {
  // Rounded to the nearest pixel, halves away from zero, so that templates keep their proportions.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

QString TemplateText(const res::ControlTemplate& control) {
  if (control.kind == res::ControlKind::Static && control.resource != 0)
    return ShownText::FromProgram(LoadResourceString(control.resource));
  return ShownText::FromProgram(control.text);
}

}  // namespace

DialogBuilder::DialogBuilder(const QFont& font) : font_(font) {
  const QFontMetrics metrics(font_);
  // The average width of the 52 letters, rounded, as template layouts assume; the
  // font's own average width counts rarely used glyphs too.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseUnitX_ = (letters / 26 + 1) / 2;
  baseUnitY_ = metrics.height();
  if (baseUnitX_ < 1) baseUnitX_ = 1;
  if (baseUnitY_ < 1) baseUnitY_ = 1;
}

QFont DialogBuilder::DialogFont(const res::DialogTemplate&) {
  QFont font = QGuiApplication::font();
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QRect DialogBuilder::ToPixels(int x, int y, int width, int height) const {
  return QRect(ScaleRounded(x, baseUnitX_, 4), ScaleRounded(y, baseUnitY_, 8), ScaleRounded(width, baseUnitX_, 4),
               ScaleRounded(height, baseUnitY_, 8));
}

std::vector<BuiltControl> DialogBuilder::Build(const res::DialogTemplate& dialogTemplate,
                                               QDialog& dialog) const {
  dialog.setFont(font_);
  dialog.setWindowTitle(ShownText::FromProgram(dialogTemplate.caption));
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (dialogTemplate.styles & res::kCaption) flags |= Qt::WindowTitleHint;
  if (dialogTemplate.styles & res::kSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dialogTemplate.styles & res::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  if (dialogTemplate.styles & res::kMaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
  dialog.setWindowFlags(flags);
  const QRect client = ToPixels(0, 0, dialogTemplate.width, dialogTemplate.height);
  dialog.setFixedSize(client.size());

  std::vector<BuiltControl> controls;
  QWidget* previousTabStop = nullptr;
  for (const res::ControlTemplate& control : dialogTemplate.controls) {
    QWidget* widget = MakeControl(control, dialog);
    if (control.styles & res::kDisabled) widget->setEnabled(false);
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    }
    controls.push_back(BuiltControl{control.id, control.kind, control.styles, widget});
  }
  TieLabels(dialogTemplate, controls);
  return controls;
}

void DialogBuilder::TieLabels(const res::DialogTemplate& dialogTemplate,
                              const std::vector<BuiltControl>& controls) {
  // In dialog units: how far a label may stand from its control, and how far its left edge may
  // stray from the control's.
  constexpr int kMostGap = 8;
  constexpr int kMostIndent = 4;
  const auto& shapes = dialogTemplate.controls;
  for (size_t named = 0; named < controls.size(); ++named) {
    const res::ControlKind kind = controls[named].kind;
    if (kind != res::ControlKind::Edit && kind != res::ControlKind::ListBox) continue;
    const res::ControlTemplate& target = shapes[named];
    int bestGap = kMostGap + 1;
    QLabel* best = nullptr;
    for (size_t candidate = 0; candidate < controls.size(); ++candidate) {
      const res::ControlTemplate& label = shapes[candidate];
      auto* widget = qobject_cast<QLabel*>(controls[candidate].widget);
      if (label.kind != res::ControlKind::Static || widget == nullptr) continue;
      const int above = target.y - (label.y + label.height);
      const int before = target.x - (label.x + label.width);
      const bool overAligned = above >= 0 && std::abs(label.x - target.x) <= kMostIndent;
      const bool sameRow = before >= 0 && std::abs(label.y - target.y) <= kMostIndent;
      const int gap = overAligned ? above : sameRow ? before : kMostGap + 1;
      if (gap < bestGap) {
        bestGap = gap;
        best = widget;
      }
    }
    if (best != nullptr) AccessibleLabel::Tie(*best, *controls[named].widget);
  }
}

QWidget* DialogBuilder::MakeControl(const res::ControlTemplate& control, QDialog& dialog) const {
  const QRect rect = ToPixels(control.x, control.y, control.width, control.height);
  const Qt::FocusPolicy tabFocus = (control.styles & res::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
  QWidget* widget = nullptr;
  switch (control.kind) {
    case res::ControlKind::PushButton:
    case res::ControlKind::DefaultPushButton: {
      auto* button = new QPushButton(TemplateText(control), &dialog);
      button->setDefault(control.kind == res::ControlKind::DefaultPushButton);
      button->setFocusPolicy(tabFocus);
      widget = button;
      break;
    }
    case res::ControlKind::Edit: {
      auto* edit = new QLineEdit(TemplateText(control), &dialog);
      edit->setFrame(control.styles & res::kBorder);
      if (control.styles & res::kPassword) edit->setEchoMode(QLineEdit::Password);
      edit->setFocusPolicy(tabFocus);
      widget = edit;
      break;
    }
    case res::ControlKind::CheckBox: {
      auto* box = new QCheckBox(TemplateText(control), &dialog);
      box->setFocusPolicy(tabFocus);
      widget = box;
      break;
    }
    case res::ControlKind::Static: {
      auto* label = new QLabel(&dialog);
      // Plain text: what the program puts into a static is shown as it stands, never as markup.
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setText(TemplateText(control));
      widget = label;
      // A one-line static is one character height tall; at some sizes a font's line is a pixel
      // taller than its characters, and the line would lose its descenders.
      const int line = QFontMetrics(font_).lineSpacing();
      const int needed = label->heightForWidth(rect.width());
      if (rect.height() < 2 * line && needed > rect.height()) {
        label->setGeometry(QRect(rect.topLeft(), QSize(rect.width(), needed)));
        return label;
      }
      break;
    }
    case res::ControlKind::ListBox: {
      auto* list = new ResultList(&dialog, (control.styles & res::kSorted) ? ResultList::Order::Sorted
                                                                             : ResultList::Order::Insertion);
      list->setFrameShape((control.styles & res::kBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
      list->setVerticalScrollBarPolicy((control.styles & res::kVerticalScroll) ? Qt::ScrollBarAsNeeded
                                                                               : Qt::ScrollBarAlwaysOff);
      list->setFocusPolicy(tabFocus);
      widget = list;
      break;
    }
    case res::ControlKind::Animation: {
      int styles = 0;
      if (control.styles & res::kTransparent) styles |= CAnimateCtrl::Transparent;
      if (control.styles & res::kAutoPlay) styles |= CAnimateCtrl::AutoPlay;
      // The animation shows a picture only; a tab stop on it would be a stop that shows no focus.
      widget = new CAnimateCtrl(&dialog, styles);
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    }
    case res::ControlKind::Icon: {
      auto* label = new QLabel(&dialog);
      const QPixmap picture = ProgramIcon::Pixmap(control.resource, ProgramIcon::kLargeSize);
      label->setPixmap(picture);
      label->setAccessibleName(QStringLiteral("Program icon"));
      // An icon control takes the icon's own size, whatever the template gives.
      widget = label;
      widget->setGeometry(QRect(rect.topLeft(), QSize(ProgramIcon::kLargeSize, ProgramIcon::kLargeSize)));
      return widget;
    }
  }
  widget->setGeometry(rect);
  return widget;
}
