// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/WaitCursor.h"

#include "system/Desktop.h"

namespace platform {

WaitCursor::~WaitCursor() {
  if (count_ > 0) desktop_.ShowBusyCursor(false);
}

void WaitCursor::Begin() {
  if (count_++ == 0) desktop_.ShowBusyCursor(true);
}

void WaitCursor::End() {
  if (count_ == 0) return;
  if (--count_ == 0) desktop_.ShowBusyCursor(false);
}

}  // namespace platform
