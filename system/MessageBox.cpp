// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {
std::mutex handlerMutex;
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

int DefaultAnswer(unsigned flags) {
  if ((flags & MB_TYPEMASK) == MB_YESNO) return (flags & MB_DEFBUTTON2) ? IDNO : IDYES;
  return IDOK;
}
}  // namespace

int ShowMessageBox(const std::string& text, unsigned flags) {
  if ((flags & MB_ICONMASK) == 0) flags |= MB_ICONWARNING;
  MessageBoxHandler handler;
  {
    std::lock_guard lock(handlerMutex);
    handler = Handler();
  }
  if (handler) return handler(text, flags);
  std::fprintf(stderr, "%s\n", text.c_str());
  return DefaultAnswer(flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(handlerMutex);
  std::swap(Handler(), handler);
  return handler;
}

}  // namespace platform
