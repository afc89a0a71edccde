// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class QLabel;
class QWidget;

// Ties a label to the control that it names, so that a screen reader announces the control by
// the label's text and an access key in the label moves the focus to the control. Works for any
// dialog, built from a template or by hand: call Tie once the two widgets exist, and change the
// label's text through SetText so that the control's name follows it.
// It does not place, create or own either widget, and it does not see texts set behind its back.
namespace AccessibleLabel {

// The label becomes the control's buddy (which is also the labelled-by relation that Qt reports
// for most controls) and its text, without the access-key ampersand, the control's accessible
// name: lists and trees take no name from a buddy.
void Tie(QLabel& label, QWidget& control);

// Sets the label's text and renames the control tied to it. An empty text leaves the control its
// last name: a label blanked for a moment must not leave the control without one.
void SetText(QLabel& label, const QString& text);

// The name that a label text gives a control: "&&" stands for "&", a lone "&" marks the key.
QString NameFromLabel(const QString& text);

}  // namespace AccessibleLabel
