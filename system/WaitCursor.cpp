// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/WaitCursor.h"

namespace platform {
namespace {
int count = 0;
std::function<void(bool)>& Handler() {
  static std::function<void(bool)> handler;
  return handler;
}
}  // namespace

void BeginWaitCursor() {
  if (count++ == 0 && Handler()) Handler()(true);
}

void EndWaitCursor() {
  if (count == 0) return;
  if (--count == 0 && Handler()) Handler()(false);
}

int WaitCursorCount() { return count; }

void SetWaitCursorHandler(std::function<void(bool busy)> handler) { Handler() = std::move(handler); }

}  // namespace platform
