// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ShellBrowser.h"

#include "platform/Shell.h"
#include "ui/FolderBrowserDlg.h"
#include "ui/framework/ShownText.h"

void InstallFolderBrowser() {
  platform::SetFolderBrowserHandler(
      [](const platform::FolderBrowserRequest& request) -> std::optional<platform::BrowsedItem> {
        // No owner: exec() makes the browser application-modal, so the main dialog cannot start
        // a second browse or a search while this one is open.
        FolderBrowserDlg dialog(request.provider, ShownText::FromProgram(request.title),
                                request.flags);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Chosen();
      });
}
