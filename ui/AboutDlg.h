// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ui/framework/ModalDialog.h"

// The About box: the program's name, version and icon, closed with OK, Escape or its close box.
class CAboutDlg : public ModalDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

 protected:
  void DoDataExchange(DataExchange& exchange) override;
};
