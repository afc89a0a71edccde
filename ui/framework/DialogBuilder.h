// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QRect>
#include <vector>

#include "res/DialogTemplates.h"

class QDialog;
class QWidget;

struct BuiltControl {
  int id;
  res::ControlKind kind;
  unsigned styles;
  QWidget* widget;
};

// Turns a dialog template into widgets on a dialog, at the template's positions. Dialog units
// come from the dialog font's metrics: a horizontal unit is a quarter of the average character
// width, a vertical unit an eighth of the character height.
// A static text right above an edit or a list, or right before it on its row, is tied to it as its
// label (AccessibleLabel), since templates name no such relation and their order is no guide.
// It builds and places; it connects no signals and sets no texts beyond the template's.
class DialogBuilder {
 public:
  explicit DialogBuilder(const QFont& font);

  // The font that stands in for the template's: the desktop's own font at the desktop's size.
  // The template's 8-point face was its platform's dialog font, which the desktop's font
  // replaces here, so that larger text on the desktop makes larger dialogs.
  static QFont DialogFont(const res::DialogTemplate& dialogTemplate);

  int BaseUnitX() const { return baseUnitX_; }
  int BaseUnitY() const { return baseUnitY_; }
  QRect ToPixels(int x, int y, int width, int height) const;

  // Sets the dialog's caption, font, window flags and fixed size, and makes its controls in
  // template order, which is also the tab order.
  std::vector<BuiltControl> Build(const res::DialogTemplate& dialogTemplate, QDialog& dialog) const;

 private:
  QWidget* MakeControl(const res::ControlTemplate& control, QDialog& dialog) const;
  static void TieLabels(const res::DialogTemplate& dialogTemplate,
                        const std::vector<BuiltControl>& controls);

  QFont font_;
  int baseUnitX_;
  int baseUnitY_;
};
