// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <QSize>
#include <vector>

#include "res/DialogTemplates.h"

class QWidget;

// The geometry of a template's dialog at another size than the template's, for a dialog that
// does not fit its screen at the desktop's font: the list (the template's first list box) takes
// the room that is gained or lost; controls right of it move with the right edge, controls below
// it with the bottom edge, and texts that span it stretch. A text above the list that needs more
// lines at its new width pushes the list's top down. Where the dialog fits, nobody uses this: the
// template's geometry stands.
class FittedLayout {
 public:
  struct Control {
    res::ControlKind kind;
    QWidget* widget;
    QRect rect;  // as the template placed it, in pixels
  };

  FittedLayout(std::vector<Control> controls, QSize templateSize, int lineHeight);

  // Whether the template has a list to take the room.
  bool CanStretch() const { return list_ >= 0; }
  // The smallest size at which no control covers another and the list keeps some room.
  QSize MinimumSize() const { return minimum_; }
  // Places every control for a dialog of this size.
  void Apply(QSize size) const;

 private:
  bool Stretches(const Control& control) const;

  std::vector<Control> controls_;
  QSize templateSize_;
  int list_ = -1;
  QSize minimum_;
};
