// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PasswordDialog.h"

#include <QCheckBox>
#include <QLineEdit>

#include "system/MessageBox.h"
#include "res/DialogTemplates.h"
#include "ui/framework/DataExchange.h"

namespace {

// Wipes the characters of a string that holds the only reference to them.
void WipeOwned(QString& text) {
  // Calling data() on a shared string would detach it and wipe a fresh copy, so a shared string is
  // left alone.
  if (!text.isDetached()) return;
  platform::WipeMemory(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
}

}  // namespace

PasswordDialog::PasswordDialog(const platform::PasswordRequest& request, QWidget* parent)
    : ModalDialog(res::IDD_PASSWORD, parent),
      m_strPrompt("Enter a user name and password for " + request.location + ":"),
      m_strReason(request.reason),
      m_strUser(request.user),
      m_strDomain(request.domain) {}

PasswordDialog::~PasswordDialog() {
  // The pointer stays null until the controls have been bound. Emptying the field here also covers
  // a cancelled dialog, which never reaches OnOK.
  if (m_editPassword != nullptr) m_editPassword->clear();
}

void PasswordDialog::DoDataExchange(DataExchange& exchange) {
  exchange.Control(res::IDC_USER, m_editUser);
  exchange.Control(res::IDC_PASSWORD, m_editPassword);
  exchange.Control(res::IDC_REMEMBER, m_checkRemember);
  exchange.Text(res::IDC_PASSWORD_PROMPT, m_strPrompt);
  exchange.Text(res::IDC_PASSWORD_REASON, m_strReason);
  exchange.Text(res::IDC_USER, m_strUser);
  exchange.Text(res::IDC_DOMAIN, m_strDomain);
}

bool PasswordDialog::OnInitDialog() {
  ModalDialog::OnInitDialog();
  m_checkRemember->setChecked(false);
  // After a refused answer the user name is most likely right and the password wrong: the
  // password takes the focus then, and what it holds is selected so that typing replaces it.
  QLineEdit* first = m_strReason.empty() ? m_editUser : m_editPassword;
  first->setFocus(Qt::TabFocusReason);
  first->selectAll();
  // The focus is set here, not on the first tab stop.
  return false;
}

void PasswordDialog::OnOK() {
  // A failed exchange returns before EndDialog, so the dialog stays open and answer_ is unchanged.
  if (!UpdateData(true)) return;
  answer_.credentials.user = m_strUser;
  answer_.credentials.domain = m_strDomain;
  answer_.remember = m_checkRemember->isChecked();
  QString typed = m_editPassword->text();
  // Emptying the field before the wipe drops its hold on the text, since WipeOwned skips a string
  // that is still shared.
  m_editPassword->clear();
  QByteArray bytes = typed.toUtf8();
  WipeOwned(typed);
  answer_.credentials.password.Assign(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  // Assign has to come before this wipe, because the view passed to it points into these bytes.
  platform::WipeMemory(bytes.data(), static_cast<size_t>(bytes.size()));
  EndDialog(platform::IDOK);
}

// Moves the answer out, so it can be taken only once.
platform::PasswordAnswer PasswordDialog::TakeAnswer() { return std::move(answer_); }
