// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AboutDlg.h"

#include "res/DialogTemplates.h"

// Builds the box from the IDD_ABOUTBOX template and exchanges no control data.
CAboutDlg::CAboutDlg(QWidget* parent) : ModalDialog(res::IDD_ABOUTBOX, parent) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(DataExchange&) {}
