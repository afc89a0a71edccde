// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <string>

// Message boxes as Qt message boxes, titled with the program file's base name: what the
// desktop over Qt shows for platform::ShowMessageBox. A path in a box's text (from a "/" or
// "\\" that begins a word to the end of its line) is kept on one line, and shortened in the
// middle only when it is wider than the box's text can be.
namespace QtMessageBox {

// Shows the box modally over the active window and returns the button chosen (IDOK, IDYES, IDNO).
int Show(const std::string& text, unsigned flags);
QString ApplicationTitle();

}  // namespace QtMessageBox
