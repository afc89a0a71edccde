// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/SystemMenu.h"

#include "ui/framework/ShownText.h"

SystemMenu::SystemMenu(QWidget& window, CommandHandler handler)
    : menu_(&window), handler_(std::move(handler)) {
  // The access key is the Linux desktops' own for a window menu's Close.
  AppendItem(SC_CLOSE, "&Close");
}

void SystemMenu::AppendSeparator() { menu_.addSeparator(); }

void SystemMenu::AppendItem(unsigned commandId, const std::string& text) {
  QAction* action = menu_.addAction(ShownText::FromProgram(text));
  QObject::connect(action, &QAction::triggered, &menu_, [this, commandId] {
    if (handler_) handler_(commandId);
  });
}

void SystemMenu::Popup(const QPoint& globalPosition) { menu_.popup(globalPosition); }
