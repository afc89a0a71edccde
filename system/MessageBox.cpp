// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/MessageBox.h"

#include "system/Desktop.h"

namespace platform {

int ShowMessageBox(Desktop& desktop, const std::string& text, unsigned flags) {
  if ((flags & MB_ICONMASK) == 0) flags |= MB_ICONWARNING;
  return desktop.MessageBox(text, flags);
}

int DefaultButton(unsigned flags) {
  if ((flags & MB_TYPEMASK) == MB_YESNO) return (flags & MB_DEFBUTTON2) ? IDNO : IDYES;
  return IDOK;
}

}  // namespace platform
