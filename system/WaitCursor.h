// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

// The busy cursor: a count of begin calls not yet ended. The cursor shows while the count is
// above zero; an end call at zero leaves it at zero.
namespace platform {

void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorCount();

// Called with true when the count leaves zero and with false when it returns to zero.
void SetWaitCursorHandler(std::function<void(bool busy)> handler);

}  // namespace platform
