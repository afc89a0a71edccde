// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/AccessibleLabel.h"

#include <QLabel>

namespace AccessibleLabel {

QString NameFromLabel(const QString& text) {
  QString name;
  name.reserve(text.size());
  for (qsizetype index = 0; index < text.size(); ++index) {
    if (text[index] == QLatin1Char('&')) {
      if (index + 1 >= text.size()) break;
      ++index;
    }
    name += text[index];
  }
  return name;
}

namespace {

void Rename(QWidget& control, const QString& labelText) {
  const QString name = NameFromLabel(labelText).trimmed();
  // Renaming to the same name would send screen readers a change that is none.
  if (!name.isEmpty() && control.accessibleName() != name) control.setAccessibleName(name);
}

}  // namespace

void Tie(QLabel& label, QWidget& control) {
  label.setBuddy(&control);
  Rename(control, label.text());
}

void SetText(QLabel& label, const QString& text) {
  label.setText(text);
  if (QWidget* control = label.buddy()) Rename(*control, text);
}

}  // namespace AccessibleLabel
