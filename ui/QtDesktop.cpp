// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtDesktop.h"

#include <QApplication>

#include "system/MessageBox.h"
#include "ui/FolderBrowserDlg.h"
#include "ui/PasswordDialog.h"
#include "ui/framework/QtMessageBox.h"
#include "ui/framework/ShownText.h"

int QtDesktop::MessageBox(const std::string& text, unsigned flags) { return QtMessageBox::Show(text, flags); }

std::optional<platform::PasswordAnswer> QtDesktop::AskForPassword(const platform::PasswordRequest& request) {
  PasswordDialog dialog(request, QApplication::activeModalWidget());
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  return dialog.TakeAnswer();
}

std::optional<platform::BrowsedItem> QtDesktop::BrowseForFolder(const platform::FolderBrowserRequest& request) {
  // exec() makes the browser application-modal all the same, so the main dialog cannot start a
  // second browse or a search meanwhile.
  FolderBrowserDlg dialog(request.provider.Backend(), ShownText::FromProgram(request.title), request.flags,
                          QApplication::activeModalWidget());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

void QtDesktop::ShowBusyCursor(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}
