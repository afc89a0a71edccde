// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ShellBrowser.h"

#include <QApplication>

#include "system/Shell.h"
#include "ui/FolderBrowserDlg.h"
#include "ui/framework/ShownText.h"

void InstallFolderBrowser() {
  platform::SetFolderBrowserHandler(
      [](const platform::FolderBrowserRequest& request) -> std::optional<platform::BrowsedItem> {
        // Owned by the window it was opened from (the main dialog): centred on it, kept above
        // it, and known to the window manager as its dialog. exec() makes it application-modal
        // all the same, so the main dialog cannot start a second browse or a search meanwhile.
        FolderBrowserDlg dialog(request.provider.Backend(), ShownText::FromProgram(request.title),
                                request.flags, QApplication::activeModalWidget());
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Chosen();
      });
}
