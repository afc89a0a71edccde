// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "LocatorFixture.h"
#include "app/UserProof.h"
#include "system/PasswordPrompt.h"
#include "network/smb/SmbNetwork.h"
#include "res/DialogTemplates.h"
#include "harness/KeyringDaemon.h"
#include "support/FreedMemory.h"
#include "harness/SmbServer.h"
#include "ui/PasswordDialog.h"

// The password prompt as the user meets it: the main dialog, a location typed and OK, a real
// smbd whose share only alice may enter, and a real keyring on a private bus.
namespace locator_test {
namespace {

constexpr const char* kWrongPassword = "not-alices-password";

// One answer that the user gives to a prompt.
struct Reply {
  std::string user;
  std::string password;
  bool remember = false;
  int key = Qt::Key_Return;  // Escape cancels
};

// What one prompt showed when it opened.
struct Seen {
  std::string prompt;
  std::string reason;
  std::string user;
  bool userSelected = false;
  bool userFocused = false;
  bool passwordFocused = false;
  bool passwordHidden = false;
  bool rememberTicked = true;
  QString userAccessibleName;
};

std::string Text(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  return {};
}

// Answers each prompt that opens with the next reply, and records what it showed.
class PromptDriver {
 public:
  explicit PromptDriver(std::vector<Reply> replies) : replies_(std::move(replies)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }
  const std::vector<Seen>& SeenPrompts() const { return seen_; }

 private:
  void Answer() {
    auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible() || dialog->property("answered").toBool()) return;
    dialog->setProperty("answered", true);
    auto* user = qobject_cast<QLineEdit*>(dialog->GetDlgItem(res::IDC_USER));
    auto* password = qobject_cast<QLineEdit*>(dialog->GetDlgItem(res::IDC_PASSWORD));
    auto* remember = qobject_cast<QCheckBox*>(dialog->GetDlgItem(res::IDC_REMEMBER));
    seen_.push_back(Seen{Text(dialog->GetDlgItem(res::IDC_PASSWORD_PROMPT)),
                         Text(dialog->GetDlgItem(res::IDC_PASSWORD_REASON)), user->text().toStdString(),
                         user->hasSelectedText() && user->selectedText() == user->text(),
                         dialog->focusWidget() == user, dialog->focusWidget() == password,
                         password->echoMode() == QLineEdit::Password,
                         remember->isChecked(), user->accessibleName()});
    if (seen_.size() > replies_.size()) {
      dialog->done(platform::IDCANCEL);
      return;
    }
    const Reply& reply = replies_[seen_.size() - 1];
    if (reply.key == Qt::Key_Escape) {
      PressKey(user, Qt::Key_Escape);
      return;
    }
    user->selectAll();
    Type(user, reply.user);
    Type(password, reply.password);
    remember->setChecked(reply.remember);
    PressKey(password, Qt::Key_Return);
  }

  std::vector<Reply> replies_;
  std::vector<Seen> seen_;
  QTimer timer_;
};

// libsmbclient reads its configuration once per process, when the first context is made.
smbtest::SmbClientHome& ClientHome() {
  static smbtest::SmbClientHome home;
  return home;
}

class PasswordPromptTest : public LocatorFixture {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
    ClientHome();
    server_ = std::make_unique<smbtest::SmbServer>(
        std::vector<smbtest::ShareDefinition>{{"private", smbtest::ShareAccess::AliceOnly}});
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    smbtest::WriteFile(server_->ShareDirectory("private") + "/Suite/Client/WIN.version", "1");
    keyring_ = smbtest::SharedKeyring(error);
    ASSERT_NE(keyring_, nullptr) << error;
    keyring_->ClearSmbEntries();
    platform::gate::SmbOptions options;
    options.connectTimeoutMilliseconds = 1000;
    options.discovery = platform::gate::ServerDiscovery::Off;
    auto network = platform::smb::CreateSmbNetwork(error, options);
    ASSERT_TRUE(network) << error;
    // The fixture's desktop asks through the real password dialog.
    UseNetwork(std::move(network));
  }
  void TearDown() override {
    // The keyring outlives the test: later tests of the program must find it empty.
    if (keyring_ != nullptr) keyring_->ClearSmbEntries();
  }

  // Types the share into the location field and presses OK; the dialog is cancelled if the OK
  // did not end it. Returns the end code and the status line as OK left it.
  int TypeShareAndPressOK(std::string& status) {
    const std::string location = server_->Unc("private");
    return RunStartup("-ls", [&](CLocatorDlg& dialog) {
      QLineEdit* field = LocationField(dialog);
      field->clear();  // start-up may have put the current location there
      Type(field, location);
      dialog.m_btnOK->click();
      if (dialog.isVisible()) {
        status = LabelText(dialog, res::IDC_STATUS);
        dialog.done(platform::IDCANCEL);
      }
    });
  }

  // Every file that the run left below the test's directory holds no password.
  void ExpectNoPasswordInFiles(const std::string& password) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory.Path())) {
      if (!entry.is_regular_file()) continue;
      EXPECT_EQ(ReadWholeFile(entry.path().string()).find(password), std::string::npos) << entry.path();
    }
  }

  std::unique_ptr<smbtest::SmbServer> server_;
  smbtest::KeyringDaemon* keyring_ = nullptr;
};

TEST_F(PasswordPromptTest, TheUsersAnswerProvesTheShareAndIsKeptOnlyWhenAsked) {
  const std::string right = smbtest::SmbServer::kAlicePassword;
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    int expectedEnd;
    size_t expectedPrompts;
    bool expectedStored;
  };
  const Case cases[] = {
      {"accepted", {{"alice", right}}, platform::IDOK, 1, false},
      {"wrong, then right", {{"alice", kWrongPassword}, {"alice", right}}, platform::IDOK, 2, false},
      {"wrong twice", {{"alice", kWrongPassword}, {"alice", kWrongPassword}}, platform::IDCANCEL, 2, false},
      {"cancelled", {{"", "", false, Qt::Key_Escape}}, platform::IDCANCEL, 1, false},
      {"remembered", {{"alice", right, true}}, platform::IDOK, 1, true},
      {"wrong and ticked, then cancelled",
       {{"alice", kWrongPassword, true}, {"", "", false, Qt::Key_Escape}}, platform::IDCANCEL, 2, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    keyring_->ClearSmbEntries();
    std::filesystem::remove(directory.Path() + "/" + kHome + "/root.ref");
    std::string error;
    auto network = platform::smb::CreateSmbNetwork(error, {1500, 1500, 4000, platform::gate::ServerDiscovery::Off});
    ASSERT_TRUE(network) << error;
    UseNetwork(std::move(network));  // a new run: nothing the last one was told

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PromptDriver driver(row.replies);
    std::string status;
    const int end = TypeShareAndPressOK(status);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(end, row.expectedEnd) << ErrorLog();
    ASSERT_EQ(driver.SeenPrompts().size(), row.expectedPrompts);
    const Seen& first = driver.SeenPrompts()[0];
    EXPECT_NE(first.prompt.find(server_->Unc("private")), std::string::npos) << first.prompt;
    EXPECT_EQ(first.reason, "");
    EXPECT_EQ(first.user, platform::LoginName());
    EXPECT_TRUE(first.userSelected);
    EXPECT_TRUE(first.userFocused);
    EXPECT_TRUE(first.passwordHidden);
    EXPECT_FALSE(first.rememberTicked);
    EXPECT_EQ(first.userAccessibleName, "User name:");
    if (row.expectedPrompts > 1) {
      EXPECT_EQ(driver.SeenPrompts()[1].reason, kCredentialsRefused);
      EXPECT_EQ(driver.SeenPrompts()[1].user, "alice");
      // The user name was kept; the password is what to type again.
      EXPECT_TRUE(driver.SeenPrompts()[1].passwordFocused);
      EXPECT_FALSE(driver.SeenPrompts()[1].userFocused);
    }
    if (end == platform::IDOK) {
      EXPECT_EQ(RefFile(), server_->Unc("private"));
    } else {
      EXPECT_FALSE(RefFileExists());
      EXPECT_EQ(status, "The path you entered is not a valid Quenlith server location.");
    }

    const std::vector<smbtest::StoredSecret> stored = keyring_->SmbEntries();
    if (row.expectedStored) {
      ASSERT_EQ(stored.size(), 1u);
      EXPECT_EQ(stored[0].secret, right);
      EXPECT_EQ(stored[0].attributes, (smbtest::KeyringAttributes{
                                          {"xdg:schema", "org.gnome.keyring.NetworkPassword"},
                                          {"protocol", "smb"},
                                          {"server", server_->Address()},
                                          {"user", "alice"},
                                          {"object", "private"}}));
    } else {
      EXPECT_TRUE(stored.empty());
    }
    for (const std::string& password : {right, std::string(kWrongPassword)}) {
      ExpectNoPasswordInFiles(password);
      EXPECT_EQ(out.find(password), std::string::npos);
      EXPECT_EQ(err.find(password), std::string::npos);
    }
  }
}

TEST_F(PasswordPromptTest, AnEntryRememberedByThePromptProvesTheShareWithoutAsking) {
  std::string status;
  {
    PromptDriver driver({{"alice", smbtest::SmbServer::kAlicePassword, true}});
    ASSERT_EQ(TypeShareAndPressOK(status), platform::IDOK) << status << ErrorLog();
  }
  std::string error;
  auto network = platform::smb::CreateSmbNetwork(error, {1500, 1500, 4000, platform::gate::ServerDiscovery::Off});
  ASSERT_TRUE(network) << error;
  UseNetwork(std::move(network));
  PromptDriver driver({});
  EXPECT_EQ(TypeShareAndPressOK(status), platform::IDOK) << status << ErrorLog();
  EXPECT_TRUE(driver.SeenPrompts().empty());
}

// What the user typed is turned into UTF-8 for the backend; that copy is wiped before its
// buffer goes back, so no freed memory holds the password in the form the network gets it.
TEST(PasswordDialogTest, TheTypedPasswordLeavesNoUtf8CopyBehind) {
  if (!freed_memory::Watch::Installed()) GTEST_SKIP() << "this build reports no freed blocks";
  const std::string typed = "Zq7!p\xc3\xa4sswort-typed-into-the-prompt";
  PasswordDialog dialog(platform::PasswordRequest{"\\\\FILES\\private", {}, "alice", {}}, nullptr);
  std::optional<freed_memory::Watch> watch;
  // Both timers go with the dialog.
  QTimer::singleShot(0, &dialog, [&] {
    auto* password = qobject_cast<QLineEdit*>(dialog.GetDlgItem(res::IDC_PASSWORD));
    Type(password, typed);
    watch.emplace(typed);
    PressKey(password, Qt::Key_Return);
  });
  QTimer::singleShot(10000, &dialog, [&] { dialog.done(platform::IDCANCEL); });
  ASSERT_EQ(dialog.DoModal(), platform::IDOK);
  const platform::PasswordAnswer answer = dialog.TakeAnswer();
  EXPECT_EQ(answer.credentials.password.View(), typed);
  ASSERT_TRUE(watch.has_value());
  EXPECT_EQ(watch->BlocksHoldingSecret(), 0);
}

}  // namespace
}  // namespace locator_test
