// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QEvent>
#include <QObject>
#include <cstdint>

// Window handles and posted messages. A handle is an entry in a registry of live windows; a
// message posted to a handle whose window is gone is dropped, so a worker thread never needs a
// pointer to a window.
namespace platform {

using WindowHandle = uint64_t;  // 0: none
using WParam = uintptr_t;
using LParam = intptr_t;

constexpr uint32_t WM_USER = 1024;

class PostedMessageEvent : public QEvent {
 public:
  PostedMessageEvent(uint32_t messageId, WParam first, LParam second)
      : QEvent(EventType()), message(messageId), wParam(first), lParam(second) {}
  static QEvent::Type EventType();

  const uint32_t message;
  const WParam wParam;
  const LParam lParam;
};

// Registers a receiver; it gets PostedMessageEvents through QObject::event on its own thread.
WindowHandle RegisterWindow(QObject* receiver);
// After this returns no further message reaches the receiver, also none already queued.
void UnregisterWindow(WindowHandle handle);
bool IsWindow(WindowHandle handle);
// Queues the message and returns at once; false when the handle names no live window.
bool PostMessage(WindowHandle handle, uint32_t message, WParam wParam, LParam lParam);

}  // namespace platform
