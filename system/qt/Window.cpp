// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/qt/Window.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// Delivered on the receiver's thread; the dispatcher looks the handle up again there, so a
// message queued before the window went away is dropped.
class Delivery : public QEvent {
 public:
  Delivery(WindowHandle target, uint32_t messageId, WParam first, LParam second)
      : QEvent(DeliveryType()), handle(target), message(messageId), wParam(first), lParam(second) {}
  static QEvent::Type DeliveryType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  WindowHandle handle;
  uint32_t message;
  WParam wParam;
  LParam lParam;
};

class Dispatcher : public QObject {
 public:
  bool event(QEvent* event) override;
};

struct Registration {
  QPointer<QObject> receiver;
  Dispatcher* dispatcher;
};

std::mutex registryMutex;
std::unordered_map<WindowHandle, Registration>& Registry() {
  static std::unordered_map<WindowHandle, Registration> registry;
  return registry;
}
WindowHandle nextHandle = 1;

bool Dispatcher::event(QEvent* event) {
  if (event->type() != Delivery::DeliveryType()) return QObject::event(event);
  auto* delivery = static_cast<Delivery*>(event);
  QObject* receiver = nullptr;
  {
    std::lock_guard lock(registryMutex);
    auto found = Registry().find(delivery->handle);
    if (found != Registry().end()) receiver = found->second.receiver.data();
  }
  if (receiver != nullptr) {
    PostedMessageEvent message(delivery->message, delivery->wParam, delivery->lParam);
    QCoreApplication::sendEvent(receiver, &message);
  }
  return true;
}

}  // namespace

QEvent::Type PostedMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

WindowHandle RegisterWindow(QObject* receiver) {
  auto* dispatcher = new Dispatcher;
  dispatcher->moveToThread(receiver->thread());
  std::lock_guard lock(registryMutex);
  const WindowHandle handle = nextHandle++;
  Registry()[handle] = Registration{receiver, dispatcher};
  return handle;
}

void UnregisterWindow(WindowHandle handle) {
  std::lock_guard lock(registryMutex);
  auto found = Registry().find(handle);
  if (found == Registry().end()) return;
  // Deleting the dispatcher discards the events still queued for it.
  found->second.dispatcher->deleteLater();
  Registry().erase(found);
}

bool IsWindow(WindowHandle handle) {
  std::lock_guard lock(registryMutex);
  auto found = Registry().find(handle);
  return found != Registry().end() && !found->second.receiver.isNull();
}

bool PostMessage(WindowHandle handle, uint32_t message, WParam wParam, LParam lParam) {
  std::lock_guard lock(registryMutex);
  auto found = Registry().find(handle);
  if (found == Registry().end() || found->second.receiver.isNull()) return false;
  QCoreApplication::postEvent(found->second.dispatcher, new Delivery(handle, message, wParam, lParam));
  return true;
}

}  // namespace platform
