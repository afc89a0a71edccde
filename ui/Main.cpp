// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/LocatorApp.h"
#include "system/CommandLine.h"
#include "system/MessageBox.h"
#include "system/System.h"
#include "network/choice/NetworkChoice.h"
#include "ui/LocatorDlg.h"
#include "ui/QtDesktop.h"
#include "ui/framework/QtTranslations.h"

namespace {

// Qt ends the program with an abort (and a core file) when its platform plugin cannot reach a
// display, after several lines about reinstalling. While the application object is made, its
// messages are therefore held back: a fatal one becomes one line naming the display variables
// and a plain failure status; otherwise the held messages go out unchanged once it exists.
// The libraries below Qt write to standard error themselves (libwayland's complaint about
// XDG_RUNTIME_DIR while Qt tries Wayland before X11), so standard error is held in a memory file
// for that time as well, and given out, or dropped with the fatal case, the same way.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};

std::mutex heldMutex;
std::vector<HeldMessage> heldMessages;
// The real standard error while it is held, else -1.
int realStandardError = -1;

void HoldStandardError() {
  const int held = memfd_create("tollvane-held-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  std::fflush(stderr);
  realStandardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (realStandardError < 0 || dup2(held, STDERR_FILENO) < 0) {
    if (realStandardError >= 0) close(realStandardError);
    realStandardError = -1;
  }
  close(held);
}

// Puts the real standard error back; with release, what was written meanwhile goes out to it.
void EndHoldingStandardError(bool release) {
  if (realStandardError < 0) return;
  std::fflush(stderr);
  const int held = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  dup2(realStandardError, STDERR_FILENO);
  close(realStandardError);
  realStandardError = -1;
  if (held < 0) return;
  char buffer[4096];
  for (off_t offset = 0; release;) {
    const ssize_t got = pread(held, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    offset += got;
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = write(STDERR_FILENO, buffer + written, static_cast<size_t>(got - written));
      if (put <= 0) break;
      written += put;
    }
  }
  close(held);
}

std::string Described(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::string(variable) + " is not set";
  return std::string(variable) + " is \"" + value + "\"";
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    EndHoldingStandardError(false);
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
  EndHoldingStandardError(true);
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
  HoldStandardError();
  QApplication application(qtArgumentCount, argv);
  ReleaseMessages(previousHandler);
  // The desktop's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) for Qt's standard buttons.
  InstallQtTranslations(QLocale::system());
  QtDesktop desktop;

  std::string error;
  std::unique_ptr<platform::NetworkBackend> network =
      platform::CreateNetworkBackend(std::getenv("TOLLVANE_NETWORK"), error);
  if (!network) {
    platform::ShowMessageBox(desktop, error, platform::MB_OK);
    return EXIT_FAILURE;
  }
  platform::System system(std::move(network), desktop);
  CLocatorApp locatorApp(system);
  locatorApp.InitInstance([] { return std::make_unique<CLocatorDlg>(); });
  return EXIT_SUCCESS;
}
