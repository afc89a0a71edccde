// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// Window handles and posted messages, as the worker side sees them: a handle names an entry in a
// registry of live windows, and a message posted to a handle whose window is gone is dropped, so
// a worker thread never needs a pointer to a window. Registering a receiver belongs to the user
// interface's side (system/qt/Window.h); this header needs no toolkit.
namespace platform {

using WindowHandle = uint64_t;  // 0: none
using WParam = uintptr_t;
using LParam = intptr_t;

constexpr uint32_t WM_USER = 1024;

// After this returns no further message reaches the receiver, also none already queued.
void UnregisterWindow(WindowHandle handle);
bool IsWindow(WindowHandle handle);
// Queues the message and returns at once; false when the handle names no live window.
bool PostMessage(WindowHandle handle, uint32_t message, WParam wParam, LParam lParam);

}  // namespace platform
