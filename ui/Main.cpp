// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/LocatorApp.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/choice/NetworkChoice.h"
#include "ui/LocatorDlg.h"
#include "ui/PasswordDialog.h"
#include "ui/framework/QtMessageBox.h"
#include "ui/framework/QtWaitCursor.h"
#include "ui/ShellBrowser.h"

namespace {

// Qt ends the program with an abort (and a core file) when its platform plugin cannot reach a
// display, after several lines about reinstalling. While the application object is made, its
// messages are therefore held back: a fatal one becomes one line naming the display variables
// and a plain failure status; otherwise the held messages go out unchanged once it exists.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};

std::mutex heldMutex;
std::vector<HeldMessage> heldMessages;

std::string Described(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::string(variable) + " is not set";
  return std::string(variable) + " is \"" + value + "\"";
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::string line = "tollvane: no display could be opened (" + Described("DISPLAY") + ", " +
                       Described("WAYLAND_DISPLAY");
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) line += ", " + Described("QT_QPA_PLATFORM");
    std::fprintf(stderr, "%s)\n", line.c_str());
    std::_Exit(EXIT_FAILURE);
  }
  const std::lock_guard lock(heldMutex);
  heldMessages.push_back(
      {type, context.file, context.function, context.category, context.line, text});
}

void ReleaseMessages(QtMessageHandler previous) {
  qInstallMessageHandler(previous);
  const std::lock_guard lock(heldMutex);
  for (const HeldMessage& message : heldMessages) {
    const QMessageLogContext context(message.file.constData(), message.line,
                                     message.function.constData(), message.category.constData());
    previous(message.type, context, message.text);
  }
  heldMessages.clear();
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);

  // The whole command line belongs to the program's options, which are found by searching it as
  // one string; Qt is shown the program name alone so that no argument also acts as a Qt option.
  int qtArgumentCount = argc > 0 ? 1 : 0;
  const QtMessageHandler previousHandler = qInstallMessageHandler(HoldMessage);
  QApplication application(qtArgumentCount, argv);
  ReleaseMessages(previousHandler);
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
