// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LocatorApp.h"
#include "support/RecordingDesktop.h"
#include "support/TempDir.h"
#include "system/MessageBox.h"
#include "system/System.h"
#include "ui/LocatorDlg.h"
#include "ui/QtDesktop.h"

class QLineEdit;
class QWidget;

namespace locator_test {

using namespace std::chrono_literals;

// The home directory, relative to the test's directory, which is also the current directory.
// Relative on purpose: a temporary directory's random name could hold an option's text ("-s"),
// and the options are found anywhere on the command line.
constexpr const char* kHome = "home/Suite/Client";

using ShownBox = RecordingDesktop::Box;

// Runs the event loop until the condition holds or the time is up; the condition's last answer.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

// Types the text into the field key by key, as the user would.
void Type(QLineEdit* edit, const std::string& text);
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClickRow(CLocatorDlg& dialog, int row);
QLineEdit* LocationField(CLocatorDlg& dialog);
std::string LabelText(CLocatorDlg& dialog, int id);
std::vector<std::string> ListEntries(CLocatorDlg& dialog);

// A main dialog that reports its end code and its going away to the test.
class ObservedLocatorDlg : public CLocatorDlg {
 public:
  ObservedLocatorDlg(CLocatorDlg** self, int* endCode) : self_(self), endCode_(endCode) {
    *self_ = this;
  }
  ~ObservedLocatorDlg() override { *self_ = nullptr; }
  int DoModal() override {
    *endCode_ = CLocatorDlg::DoModal();
    return *endCode_;
  }

 private:
  CLocatorDlg** self_;
  int* endCode_;
};

// A simulated network and a home directory in a temporary directory, the application object on
// them, and start-up run with a main dialog that the test drives from inside its modal loop.
// The desktop records: message boxes are answered from a queue, the password prompt and the
// folder browser are the real dialogs over Qt.
class LocatorFixture : public testing::Test {
 protected:
  using Steps = std::function<void(CLocatorDlg&)>;

  LocatorFixture();
  ~LocatorFixture() override;

  // Builds the platform and the application object on the network the text describes.
  void LoadNetwork(const std::string& text);
  // Builds them on another backend; null ends the platform and the application object.
  void UseNetwork(std::unique_ptr<platform::NetworkBackend> network);
  // Makes a share directory prove its locations: the marker at Suite/Client/WIN.version below it.
  void PlaceMarker(const std::string& shareDirectory) const;
  void WriteRefFile(const std::string& bytes) const { directory.Write(std::string(kHome) + "/root.ref", bytes); }
  std::string RefFile() const { return directory.Read(std::string(kHome) + "/root.ref"); }
  bool RefFileExists() const { return directory.Exists(std::string(kHome) + "/root.ref"); }
  std::string ErrorLog() const { return directory.Read("ERROR.log"); }

  // Runs start-up with these arguments after -p HOME. Once the dialog shows, the steps run
  // inside its modal loop; a dialog still open at the deadline is cancelled and the run fails.
  // The dialog's end code, or 0 when no dialog ran.
  int RunStartup(const std::string& arguments, const Steps& steps, std::chrono::milliseconds deadline = 30s);

  // Answers for the next Yes/No boxes, in order; without one the default button answers.
  void AnswerNext(int answer) { desktop.AnswerNextBox(answer); }
  std::vector<ShownBox> Boxes() const { return desktop.Boxes(); }
  platform::WaitCursor& Cursor() { return system_->Cursor(); }

  TempDir directory;
  QtDesktop qtDesktop;
  RecordingDesktop desktop{&qtDesktop};
  CLocatorDlg* currentDialog = nullptr;
  bool timedOut = false;

 private:
  CurrentDirectoryScope currentDirectory_;
  std::unique_ptr<platform::System> system_;
  std::unique_ptr<CLocatorApp> app_;
};

}  // namespace locator_test
