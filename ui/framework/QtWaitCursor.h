// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The busy cursor as Qt's application override cursor. Installed once at start-up as the handler
// of the platform's wait-cursor count.
namespace QtWaitCursor {

void Install();

}  // namespace QtWaitCursor
