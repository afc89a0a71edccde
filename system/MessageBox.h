// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// Message boxes for notices and questions, shown on the desktop that start-up handed to the
// platform's services (system/Desktop.h).
namespace platform {

class Desktop;

constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON2 = 0x100;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the box and returns the button chosen. A box that names no icon gets the warning icon.
int ShowMessageBox(Desktop& desktop, const std::string& text, unsigned flags = MB_OK);

// The button that answers a box of these flags when the user just confirms it.
int DefaultButton(unsigned flags);

}  // namespace platform
