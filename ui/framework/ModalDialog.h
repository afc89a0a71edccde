// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system/qt/Window.h"
#include "ui/framework/DialogBuilder.h"
#include "ui/framework/ShownText.h"

class DataExchange;
class FittedLayout;
class SystemMenu;

// A modal dialog made from one of the program's templates, with the handlers that the program's
// dialogs override: data exchange, initialisation, OK, Cancel, button commands and system
// commands. The controls exist from DoModal on; before that only members can be set.
// Enter presses the default button and Escape the Cancel button, each only while it is enabled;
// closing the window is Cancel.
class ModalDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ModalDialog(int templateId, QWidget* parent = nullptr);
  ~ModalDialog() override;

  // Builds the controls, runs OnInitDialog and the modal loop; the end code, or -1 when the
  // template does not exist.
  int DoModal();

  // true: controls to members; false: members to controls.
  bool UpdateData(bool saveAndValidate = true);
  QWidget* GetDlgItem(int id) const;
  // The control's text as bytes. Text that the program put there and nobody changed comes back
  // byte for byte, even where it was not valid UTF-8.
  std::string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const std::string& text);

  // The dialog's own system menu; null when the template has none.
  SystemMenu* GetSystemMenu() { return systemMenu_.get(); }

  virtual void OnSysCommand(unsigned commandId, platform::LParam parameter);

  void done(int result) override;
  // The dialog has ended since DoModal began (a handler that waited may find it closed).
  bool Ended() const { return ended_; }

 protected:
  virtual void DoDataExchange(DataExchange& exchange);
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // A click on a push button other than OK and Cancel.
  virtual void OnCommand(int id);
  void EndDialog(int result) { done(result); }

  void reject() override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool CreateControls();
  // Where the dialog at the desktop's font is larger than its screen's free area (less the
  // window's frame), it starts at that area and may be resized, the list taking the room; where
  // it fits, it keeps the template's fixed size.
  void FitToScreen(const QMargins& frame);
  void FocusFirstTabStop();
  QPoint KeyboardMenuPosition() const;

  int templateId_;
  bool created_ = false;
  bool ended_ = false;
  bool controlsAttached_ = false;
  std::vector<BuiltControl> controls_;
  std::map<int, ShownText> shownTexts_;
  std::unique_ptr<SystemMenu> systemMenu_;
  std::unique_ptr<FittedLayout> fittedLayout_;
  QSize templateSize_;
  bool fitted_ = false;
};
