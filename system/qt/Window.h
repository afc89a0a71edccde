// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QEvent>
#include <QObject>
#include <cstdint>

#include "system/Window.h"

// The Qt side of the window registry: a receiver registers here and gets the messages posted to
// its handle as PostedMessageEvents, on its own thread, through Qt's event loop. Only the user
// interface and the tests that receive messages include this; workers post through
// system/Window.h.
namespace platform {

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

}  // namespace platform
