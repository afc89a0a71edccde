// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "ui/framework/ModalDialog.h"

// One run of a dialog's data exchange: attaches controls to members on the first run, and moves
// texts between controls and members in the direction asked. Texts are not validated.
class DataExchange {
 public:
  enum class Direction { ControlsToMembers, MembersToControls };

  DataExchange(ModalDialog& dialog, Direction direction, bool attachControls)
      : dialog_(dialog), direction_(direction), attachControls_(attachControls) {}

  bool Saving() const { return direction_ == Direction::ControlsToMembers; }

  template <typename Widget>
  void Control(int id, Widget*& member) {
    if (attachControls_) member = dynamic_cast<Widget*>(dialog_.GetDlgItem(id));
  }

  void Text(int id, std::string& member) {
    if (Saving())
      member = dialog_.GetDlgItemText(id);
    else
      dialog_.SetDlgItemText(id, member);
  }

 private:
  ModalDialog& dialog_;
  Direction direction_;
  bool attachControls_;
};
