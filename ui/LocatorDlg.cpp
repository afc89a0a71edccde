// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LocatorDlg.h"

#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <chrono>

#include "app/LocatorApp.h"
#include "app/UserProof.h"
#include "base/Deadline.h"
#include "base/Format.h"
#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "platform/UncPath.h"
#include "system/LastError.h"
#include "system/MessageBox.h"
#include "system/WaitCursor.h"
#include "res/DialogTemplates.h"
#include "res/StringTable.h"
#include "ui/AboutDlg.h"
#include "ui/clip/AnimateCtrl.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/DropTarget.h"
#include "ui/framework/ProgramIcon.h"
#include "ui/framework/ResultList.h"
#include "ui/framework/ShownText.h"
#include "ui/framework/SystemMenu.h"
#include "ui/framework/WindowWait.h"

namespace {

constexpr const char* kNoMatches = "No Matches Found";
// What start-up shows where there is no current location: it names none, so it cannot be taken.
constexpr const char* kNoCurrentServer = "No Current Server Directory";
constexpr const char* kEnterLocation = "Please enter a server location or press Cancel";
constexpr const char* kInvalidLocation = "The path you entered is not a valid Quenlith server location.";
// A proof that the network helper's loss cut short says nothing about the location.
constexpr const char* kProofLost = "The location could not be proven: %s.";
constexpr const char* kNovellNotice =
    "Unable to automatically search the Novell Network: \nYou may 'Browse' to find the server";
constexpr int kStopSleepMilliseconds = 1000;
// How long a new search waits for the last one's worker to return from its run after its end
// message: a moment at most, so this bound is only met by a worker that hangs.
constexpr std::chrono::seconds kWorkerEndBound{2};
// What a screen reader says of the animation, which shows nothing but whether a search runs.
constexpr const char* kAnimationName = "Search animation";
constexpr const char* kAnimationSearching = "A search is running";
constexpr const char* kAnimationIdle = "No search is running";

// The busy cursor's count is kept by the run's platform services, which outlive the dialog.
void EndWaitCursor() {
  if (CLocatorApp* app = AfxGetLocatorApp()) app->System().Cursor().End();
}

}  // namespace

CLocatorDlg::CLocatorDlg()
    : ModalDialog(res::IDD_LOCATOR_DIALOG, nullptr), m_hIcon(ProgramIcon::Icon(res::IDR_MAINFRAME)) {
  windowHandle_ = platform::RegisterWindow(this);
}

CLocatorDlg::~CLocatorDlg() {
  // Before the job goes (and waits for its worker): from here on nothing it posts reaches us.
  platform::UnregisterWindow(windowHandle_);
}

int CLocatorDlg::SetResult(const std::string& text, int index) {
  if (index < 0 || index >= kResultSlots) return 0;
  m_results[static_cast<size_t>(index)] = text;
  return 1;
}

void CLocatorDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Control(res::IDC_ANIMATE, m_animate);
  exchange.Control(res::IDC_OK, m_btnOK);
  exchange.Control(res::IDC_CANCEL, m_btnCancel);
  exchange.Control(res::IDC_BROWSE, m_btnBrowse);
  exchange.Control(res::IDC_STOP, m_btnStop);
  exchange.Control(res::IDC_RESULTS, m_listResults);
  exchange.Control(res::IDC_SEARCH, m_btnSearch);
  exchange.Text(res::IDC_LOCATION, m_strLocation);
  exchange.Text(res::IDC_STATUS, m_strStatus);
  exchange.Text(res::IDC_LOCATION_LABEL, m_strLocationLabel);
  exchange.Text(res::IDC_LIST_LABEL, m_strListLabel);
  exchange.Text(res::IDC_INSTRUCTIONS, m_strInstructions);
}

bool CLocatorDlg::OnInitDialog() {
  ModalDialog::OnInitDialog();
  if (SystemMenu* systemMenu = GetSystemMenu()) {
    const std::string about = LoadResourceString(IDS_ABOUTBOX);
    if (!about.empty()) {
      systemMenu->AppendSeparator();
      systemMenu->AppendItem(IDM_ABOUTBOX, about);
    }
  }
  setWindowIcon(m_hIcon);
  m_animate->setAccessibleName(ShownText::FromProgram(kAnimationName));
  m_animate->setAccessibleDescription(ShownText::FromProgram(kAnimationIdle));
  connect(m_listResults, &ResultList::DoubleClicked, this, &CLocatorDlg::OnResultsDblClk);
  auto* drops = new DropTarget(this, [this](const std::string& text) { OnDropLocation(text); });
  drops->Watch(*this);
  if (QWidget* field = GetDlgItem(res::IDC_LOCATION)) drops->Watch(*field);
  FillResultList();
  m_btnSearch->setEnabled(m_bSearchAllowed != 0);
  UpdateData(true);
  if (m_bAutoStart) OnSearch();
  return true;
}

void CLocatorDlg::OnCommand(int id) {
  switch (id) {
    case res::IDC_BROWSE:
      OnBrowse();
      break;
    case res::IDC_SEARCH:
      OnSearch();
      break;
    case res::IDC_STOP:
      OnStop();
      break;
    default:
      break;
  }
}

void CLocatorDlg::FillResultList() {
  if (m_results[0].empty()) m_results[0] = kNoMatches;
  for (const std::string& result : m_results) {
    if (result.empty()) break;
    const int index = m_listResults->AddString(result);
    if (result == kNoCurrentServer) m_listResults->SetSelectable(index, false);
  }
  UpdateData(false);
}

void CLocatorDlg::ClearResultList() {
  const int entries = m_listResults->GetCount();
  for (int index = 0; index < entries; ++index) {
    m_listResults->DeleteString(0);
    if (index < kResultSlots) m_results[static_cast<size_t>(index)].clear();
  }
  UpdateData(false);
}

void CLocatorDlg::TakeListSelection() {
  const int selected = m_listResults->GetCurSel();
  if (selected == ResultList::LB_ERR) return;
  m_strLocation = m_listResults->GetText(selected);
  UpdateData(false);
}

void CLocatorDlg::OnResultsDblClk() { TakeListSelection(); }

void CLocatorDlg::ShowInvalidLocation() {
  m_strStatus = kInvalidLocation;
  UpdateData(false);
}

void CLocatorDlg::OnOK() {
  UpdateData(true);
  if (!TakeAddressAsUnc()) return;
  if (m_strLocation.empty()) TakeListSelection();
  if (m_strLocation.empty()) {
    m_strStatus = kEnterLocation;
    UpdateData(false);
    return;
  }
  CLocatorApp* app = AfxGetLocatorApp();
  if (app == nullptr) return;
  // While OK proves (its calls, and a password prompt between them), the job's messages wait:
  // they would read the location field into the location being proven.
  waiting_ = true;
  const ProofOutcome outcome = ProveLocation(*app);
  waiting_ = false;
  // Closed while the proof ran: nothing is accepted any more.
  if (Ended()) return;
  if (outcome == ProofOutcome::Proven) {
    app->SetAcceptedLocation(m_strLocation);
    ModalDialog::OnOK();
    return;
  }
  if (outcome == ProofOutcome::HelperLost) {
    m_strStatus = platform::Format(kProofLost, platform::ErrorText(platform::ERROR_HELPER_STOPPED).c_str());
    UpdateData(false);
  } else {
    ShowInvalidLocation();
  }
  DeliverHeldMessages();
}

CLocatorDlg::ProofOutcome CLocatorDlg::ProveLocation(CLocatorApp& app) {
  // The user's own action: a share that refuses the guest may bring the password prompt. The
  // proof's calls run while the window keeps painting.
  platform::WaitCursor& cursor = app.System().Cursor();
  UserProof proof(app, [&cursor](const std::function<void()>& work) { WindowWait::Run(cursor, work); });
  const auto outcome = [&](int proven) {
    if (proven) return ProofOutcome::Proven;
    return platform::GetLastError() == platform::ERROR_HELPER_STOPPED ? ProofOutcome::HelperLost
                                                                      : ProofOutcome::NotProven;
  };
  ProofOutcome result = outcome(proof.Validate(m_strLocation));
  if (result != ProofOutcome::NotProven || m_strLocation.back() == '$') return result;
  const std::string typed = m_strLocation;
  m_strLocation += "\\Quenlit$";
  result = outcome(proof.Validate(m_strLocation));
  // The lost helper said nothing about the location: the field keeps what was typed.
  if (result == ProofOutcome::HelperLost) m_strLocation = typed;
  return result;
}

void CLocatorDlg::OnCancel() { ModalDialog::OnCancel(); }

bool CLocatorDlg::TakeAddressAsUnc() {
  std::string unc;
  switch (platform::ReadAddress(m_strLocation, unc)) {
    case platform::AddressReading::NotAnAddress:
      return true;
    case platform::AddressReading::Read:
      // The field shows what is proven and recorded.
      m_strLocation = unc;
      UpdateData(false);
      return true;
    case platform::AddressReading::Refused:
      break;
  }
  ShowInvalidLocation();
  return false;
}

void CLocatorDlg::OnDropLocation(const std::string& text) {
  UpdateData(true);
  std::string unc;
  // An address that names no UNC path is shown as it came; OK then refuses it.
  m_strLocation = platform::ReadAddress(text, unc) == platform::AddressReading::Read ? unc : text;
  UpdateData(false);
}

void CLocatorDlg::OnBrowse() {
  UpdateData(true);
  if (CLocatorApp* app = AfxGetLocatorApp()) app->BrowseIntoDialog(*this);
  UpdateData(false);
}

int CLocatorDlg::AskNovell() {
  int answer = 0;
  CLocatorApp* app = AfxGetLocatorApp();
  if (m_bNovellAsked == 0 && app != nullptr)
    answer = platform::ShowMessageBox(app->System().Desktop(), LoadResourceString(IDS_NOVELL_QUESTION),
                                      platform::MB_YESNO | platform::MB_DEFBUTTON2) == platform::IDYES;
  m_bNovellAsked = 1;
  return answer;
}

void CLocatorDlg::OnSearch() {
  ClearResultList();
  CLocatorApp* app = AfxGetLocatorApp();
  if (app == nullptr) return;
  if (AskNovell()) {
    platform::ShowMessageBox(app->System().Desktop(), kNovellNotice, platform::MB_OK);
    m_bSearchAllowed = 0;
    SetSearching(false);
    UpdateData(false);
    OnBrowse();
    return;
  }
  platform::WaitCursor& cursor = app->System().Cursor();
  cursor.Begin();
  SetSearching(true);
  m_job.m_bLogServers = m_bLogging;
  m_job.m_nPlatformId = m_nPlatform;
  WaitForFinishedWorker(cursor);
  // Closed while it waited: no search for a window that is going.
  if (Ended()) {
    cursor.End();
    return;
  }
  searchPending_ = m_job.Start(windowHandle_, platform::WM_USER);
  DeliverHeldMessages();
}

void CLocatorDlg::WaitForFinishedWorker(platform::WaitCursor& cursor) {
  // Search is enabled only once the last search's end message has come; its worker may still be
  // returning from its run for a moment after posting it. The wait is for that end, on a thread
  // of its own, while the window paints; whatever the job posts meanwhile waits until the new
  // search has started, as it would in the queue of a blocked thread.
  if (!m_job.IsRunning()) return;
  const platform::Deadline deadline = platform::Deadline::After(kWorkerEndBound);
  waiting_ = true;
  // A worker that outlives the bound leaves Start to refuse the new search.
  WindowWait::Run(cursor, [&] { (void)m_job.WaitUntilEnded(deadline); });
  waiting_ = false;
}

void CLocatorDlg::OnStop() {
  m_job.Stop();
  SleepKeepingWindowAlive(kStopSleepMilliseconds);
  SetSearching(false);
  EndWaitCursor();
  DeliverHeldMessages();
}

void CLocatorDlg::SleepKeepingWindowAlive(int milliseconds) {
  // The dialog's thread waits as a sleep would, but the window still paints and the animation
  // still plays; input waits in the queue and the job's messages wait for the end of the sleep.
  waiting_ = true;
  WindowWait::Sleep(std::chrono::milliseconds(milliseconds));
  waiting_ = false;
}

void CLocatorDlg::DeliverHeldMessages() {
  std::vector<PendingMessage> pending;
  pending.swap(messagesDuringWait_);
  for (const PendingMessage& message : pending) OnSearchMessage(message.wParam, message.lParam);
}

platform::LParam CLocatorDlg::OnSearchMessage(platform::WParam wParam, platform::LParam lParam) {
  UpdateData(true);
  // The code travels in the first parameter's low 32 bits, so -1 is all those bits set.
  const auto code = static_cast<int32_t>(static_cast<uint32_t>(wParam));
  int count = 0;
  if (code == JOB_DONE)
    count = static_cast<int>(std::clamp<platform::LParam>(lParam, 0, kResultSlots));
  else if (code != JOB_ABORTED)
    return 0;
  searchPending_ = false;
  for (int index = 0; index < count; ++index)
    m_results[static_cast<size_t>(index)] = m_job.m_strResults[static_cast<size_t>(index)];
  SetSearching(false);
  FillResultList();
  EndWaitCursor();
  return 0;
}

void CLocatorDlg::SetSearching(bool on) {
  m_btnStop->setEnabled(on);
  m_btnOK->setEnabled(!on);
  m_btnCancel->setEnabled(!on);
  m_btnSearch->setEnabled(!on && m_bSearchAllowed != 0 && !searchPending_);
  m_btnBrowse->setEnabled(!on);
  m_animate->setAccessibleDescription(ShownText::FromProgram(on ? kAnimationSearching : kAnimationIdle));
  if (on) {
    m_animate->Open(res::IDR_SEARCH_CLIP);
    m_animate->Play(0, -1, -1);
  } else {
    m_animate->Open(0);
    m_animate->hide();
  }
  m_strInstructions = LoadResourceString(on ? IDS_SEARCHING : IDS_IDLE);
  if (!on) m_strListLabel = LoadResourceString(IDS_SEARCH_RESULTS);
  UpdateData(false);
}

bool CLocatorDlg::event(QEvent* event) {
  if (event->type() != platform::PostedMessageEvent::EventType()) return ModalDialog::event(event);
  const auto* message = static_cast<const platform::PostedMessageEvent*>(event);
  // Before DoModal has made the controls there is nothing to show a search in.
  if (message->message == platform::WM_USER && m_listResults != nullptr) {
    if (waiting_)
      messagesDuringWait_.push_back(PendingMessage{message->wParam, message->lParam});
    else
      OnSearchMessage(message->wParam, message->lParam);
  }
  return true;
}

void CLocatorDlg::OnSysCommand(unsigned commandId, platform::LParam parameter) {
  if ((commandId & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about(this);
    about.DoModal();
    return;
  }
  ModalDialog::OnSysCommand(commandId, parameter);
}

void CLocatorDlg::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    ModalDialog::paintEvent(event);
    return;
  }
  OnPaintMinimized();
}

void CLocatorDlg::OnPaintMinimized() {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const int iconWidth = ProgramIcon::kLargeSize;
  const int iconHeight = ProgramIcon::kLargeSize;
  const int x = (width() - iconWidth + 1) / 2;
  const int y = (height() - iconHeight + 1) / 2;
  painter.drawPixmap(x, y, m_hIcon.pixmap(iconWidth, iconHeight));
}
