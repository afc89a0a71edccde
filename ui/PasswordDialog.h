// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "system/PasswordPrompt.h"
#include "ui/framework/ModalDialog.h"

class QCheckBox;
class QLineEdit;

// The password prompt for a share that refused the guest: user name (offered first, selected;
// after a refused answer the password has the focus instead), a hidden password, the domain,
// and "Remember in the keyring", off unless the user ticks it.
// Return accepts and Escape cancels. It only asks: proving, storing and forgetting are the
// caller's. The password goes from the field into a SecretText and the field is emptied; the
// copies that Qt itself made while the user typed are beyond its reach.
class PasswordDialog : public ModalDialog {
  Q_OBJECT

 public:
  explicit PasswordDialog(const platform::PasswordRequest& request, QWidget* parent = nullptr);
  ~PasswordDialog() override;

  // After DoModal returned IDOK: what the user gave.
  platform::PasswordAnswer TakeAnswer();

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_strPrompt;
  std::string m_strReason;
  std::string m_strUser;
  std::string m_strDomain;
  QLineEdit* m_editUser = nullptr;
  QLineEdit* m_editPassword = nullptr;
  QCheckBox* m_checkRemember = nullptr;
  platform::PasswordAnswer answer_;
};
