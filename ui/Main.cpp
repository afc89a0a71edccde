// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/LocatorApp.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/choice/NetworkChoice.h"
#include "ui/LocatorDlg.h"
#include "ui/PasswordDialog.h"
#include "ui/QtMessageBox.h"
#include "ui/QtWaitCursor.h"
#include "ui/ShellBrowser.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(platform::JoinCommandLine(argc, argv));

  // The whole command line belongs to the program's options, which are found by searching it as
  // one string; Qt is shown the program name alone so that no argument also acts as a Qt option.
  int qtArgumentCount = argc > 0 ? 1 : 0;
  QApplication application(qtArgumentCount, argv);
  QtMessageBox::Install();
  QtWaitCursor::Install();
  InstallFolderBrowser();
  PasswordDialog::Install();

  std::string error;
  std::unique_ptr<platform::NetworkBackend> network =
      platform::CreateNetworkBackend(std::getenv("TOLLVANE_NETWORK"), error);
  if (!network) {
    platform::ShowMessageBox(error, platform::MB_OK);
    return EXIT_FAILURE;
  }
  platform::System system(std::move(network));
  CLocatorApp locatorApp(system);
  locatorApp.InitInstance([] { return std::make_unique<CLocatorDlg>(); });
  return EXIT_SUCCESS;
}
