// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QMenu>
#include <QObject>
#include <functional>
#include <string>

class QWidget;

// A window's system menu. Linux window managers do not let a program add to their window menu,
// so a dialog carries its own, shown as its context menu: "&Close", then what the program
// appends. Choosing an item hands its command id to the handler; the menu itself does nothing.
class SystemMenu {
 public:
  static constexpr unsigned SC_CLOSE = 0xF060;

  using CommandHandler = std::function<void(unsigned commandId)>;

  SystemMenu(QWidget& window, CommandHandler handler);

  void AppendSeparator();
  void AppendItem(unsigned commandId, const std::string& text);
  void Popup(const QPoint& globalPosition);

  QMenu& Menu() { return menu_; }

 private:
  QMenu menu_;
  CommandHandler handler_;
};
