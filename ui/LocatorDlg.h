// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>
#include <array>
#include <string>
#include <vector>

#include "app/StartupDialog.h"
#include "system/qt/Window.h"
#include "search/NetSearchJob.h"
#include "ui/framework/ModalDialog.h"

class CAnimateCtrl;
class CLocatorApp;
namespace platform {
class WaitCursor;
}
class QPushButton;
class ResultList;

// The program's main window: the list of found locations, the location field, the search
// control and the acceptance of a location. Every location it accepts is proven first. It owns
// the search job; the job's worker reaches it only through its window handle, which dies first.
class CLocatorDlg : public ModalDialog, public StartupDialog {
  Q_OBJECT

 public:
  static constexpr unsigned IDM_ABOUTBOX = 0x0010;

  CLocatorDlg();
  ~CLocatorDlg() override;

  // Start-up hand-over.
  void SetPlatform(int platformId) override { m_nPlatform = platformId; }
  void SetLogging(int logging) override { m_bLogging = logging; }
  void SetAutoStart(int autoStart) override { m_bAutoStart = autoStart; }
  void SetInstructions(const std::string& text) override { m_strInstructions = text; }
  void SetLocationLabel(const std::string& text) override { m_strLocationLabel = text; }
  void SetListLabel(const std::string& text) override { m_strListLabel = text; }
  void SetFirstResult(const std::string& text) override { SetResult(text, 0); }
  void SetLocation(const std::string& text) override { m_strLocation = text; }
  void SetStatus(const std::string& text) override { m_strStatus = text; }
  int DoModal() override { return ModalDialog::DoModal(); }

  int SetResult(const std::string& text, int index);
  platform::WindowHandle GetSafeHwnd() const { return windowHandle_; }

  void FillResultList();
  void ClearResultList();
  void TakeListSelection();
  void OnResultsDblClk();
  void ShowInvalidLocation();
  void OnBrowse();

  // Search control.
  void OnSearch();
  void OnStop();
  platform::LParam OnSearchMessage(platform::WParam wParam, platform::LParam lParam);
  int AskNovell();
  void SetSearching(bool on);

  void OnSysCommand(unsigned commandId, platform::LParam parameter) override;
  QIcon OnQueryDragIcon() const { return m_hIcon; }

  int m_bLogging = 0;
  int m_bAutoStart = 0;
  int m_nPlatform = 0;
  int m_bNovellAsked = 0;
  CNetSearchJob m_job;
  int m_bSearchAllowed = 1;
  std::array<std::string, kResultSlots> m_results;
  CAnimateCtrl* m_animate = nullptr;
  QPushButton* m_btnOK = nullptr;
  QPushButton* m_btnCancel = nullptr;
  QPushButton* m_btnBrowse = nullptr;
  QPushButton* m_btnStop = nullptr;
  ResultList* m_listResults = nullptr;
  QPushButton* m_btnSearch = nullptr;
  std::string m_strLocation;
  std::string m_strStatus;
  std::string m_strLocationLabel;
  std::string m_strListLabel;
  std::string m_strInstructions;
  QIcon m_hIcon;

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct PendingMessage {
    platform::WParam wParam;
    platform::LParam lParam;
  };

  // A location typed or dropped as an smb:// or // address becomes the UNC path it names; false,
  // with the invalid-location status, for an address that names none.
  bool TakeAddressAsUnc();
  void OnDropLocation(const std::string& text);
  // What OK's proof found: a lost network helper says nothing about the location.
  enum class ProofOutcome { Proven, NotProven, HelperLost };
  // The location field's text proven as OK's rules say: tried once more with "\Quenlit$"
  // appended unless it ends in "$", the appended text kept unless the helper was lost.
  ProofOutcome ProveLocation(CLocatorApp& app);
  void OnPaintMinimized();
  void SleepKeepingWindowAlive(int milliseconds);
  // The job's messages that came while the window waited, handled now in their order.
  void DeliverHeldMessages();
  void WaitForFinishedWorker(platform::WaitCursor& cursor);

  platform::WindowHandle windowHandle_ = 0;
  // A started search whose end message has not come yet: Search stays disabled meanwhile, so
  // that the job never gets a second worker.
  bool searchPending_ = false;
  // While Stop sleeps or OK's proof runs, the job's messages wait, as they would in the queue of
  // a blocked thread.
  bool waiting_ = false;
  std::vector<PendingMessage> messagesDuringWait_;
};
