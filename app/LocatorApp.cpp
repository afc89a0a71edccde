// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LocatorApp.h"
#include "app/Logs.h"

#include <atomic>

#include "platform/CommandLine.h"
#include "platform/CurrentDirectory.h"
#include "platform/MessageBox.h"
#include "platform/Version.h"
#include "res/StringTable.h"

// Carries one run from the command line to the reference file: it reads the options, proves and
// shows the saved location, runs the modal dialog and, after OK, writes the accepted location
// back. Home directory, marker and sub directory must be set before the saved location is proven,
// because ValidateLocation builds its path from them. The object publishes itself in an atomic
// pointer while it lives, and the accepted location reaches it through SetAcceptedLocation before
// WriteRefFile uses it.
const char* const kDefaultMarker = "WIN.version";

namespace {
std::atomic<CLocatorApp*> currentApp{nullptr};

constexpr const char* kRefFileName = "root.ref";
}  // namespace

CLocatorApp* AfxGetLocatorApp() { return currentApp.load(); }

CLocatorApp::CLocatorApp(platform::System& system) : system_(system) { currentApp.store(this); }

CLocatorApp::~CLocatorApp() {
  CLocatorApp* self = this;
  // Clears the pointer only if it still names this object, so one constructed later stays
  // published.
  currentApp.compare_exchange_strong(self, nullptr);
}

bool CLocatorApp::InitInstance(const DialogFactory& makeDialog) {
  // Refused before anything is read, proven or shown: a value cut at its quote would put
  // root.ref into another directory than the one the user named.
  if (const std::string& unquotable = platform::GetUnquotableArgument(); !unquotable.empty()) {
    const std::string shown = EscapeControlBytes(unquotable);
    // m_bLogging is not set yet at this point, so the switch is looked up directly.
    AppendErrorLog(platform::GetCommandLine().find("-ls") != std::string::npos ? 1 : 0,
                   "Command line refused: an argument holds a double quote: " + shown + "\n");
    platform::ShowMessageBox("The command line argument " + shown +
                                 " holds a double quote (\"), which no option value can hold. "
                                 "Tollvane has read and written nothing; start it again with a "
                                 "path or name without double quotes.",
                             platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  std::unique_ptr<StartupDialog> dialog = makeDialog ? makeDialog() : nullptr;
  if (!dialog) return false;
  dialog->SetPlatform(GetPlatform());

  const std::string commandLine = platform::GetCommandLine();
  m_strHomeDir = GetOptionValue("-p", commandLine);
  if (m_strHomeDir.empty()) {
    // A bare name puts the file in the current directory, while m_strHomeDir still receives the
    // full path because the leaf and parent names are cut from it.
    m_strRefFile = kRefFileName;
    m_strHomeDir = GetCurrentDir();
  } else {
    m_strRefFile = m_strHomeDir + platform::kLocalSeparator + kRefFileName;
  }
  m_bLogging = commandLine.find("-ls") != std::string::npos ? 1 : 0;
  dialog->SetLogging(m_bLogging);
  m_strMarker = GetOptionValue("-v", commandLine);
  if (m_strMarker.empty()) m_strMarker = kDefaultMarker;
  m_strSubDir = GetOptionValue("-d", commandLine);

  if (commandLine.find("-s") != std::string::npos) {
    // An automatic search neither reads nor proves the saved location.
    dialog->SetAutoStart(1);
    dialog->SetInstructions(LoadResourceString(IDS_SEARCHING));
  } else {
    const std::string current = ReadRefFile();
    if (current.empty()) {
      dialog->SetFirstResult("No Current Server Directory");
    } else {
      // The proof takes the text as stored. The dialog gets it without the sub directory, which
      // WriteRefFile appends again when it saves.
      const int proven = ValidateLocation(current);
      const std::string shown = StripSubDir(current);
      if (proven) {
        dialog->SetFirstResult(shown);
        dialog->SetLocation(shown);
      } else {
        // SetLocation is not called here, so the failed path appears as a result but is not preset
        // as the location.
        dialog->SetFirstResult("Invalid Directory: " + shown);
        dialog->SetStatus("The current server directory is invalid");
      }
    }
    dialog->SetListLabel("The current server location is:");
    dialog->SetInstructions(LoadResourceString(IDS_IDLE));
  }
  dialog->SetLocationLabel(LoadResourceString(IDS_LOCATION_LABEL));

  if (dialog->DoModal() == platform::IDOK) WriteRefFile();
  dialog.reset();
  return false;
}

int CLocatorApp::GetPlatform() {
  platform::VersionInfo info;
  if (!system_.QueryVersion(info)) return 0;
  if (info.platformId == platform::VER_PLATFORM_WIN32_WINDOWS) return 1;
  if (info.platformId == platform::VER_PLATFORM_WIN32_NT) return 2;
  return 0;
}

// Returns the text between the first two double quotes after the option: -v in -p "/opt/q" -v "X"
// gives X. A missing option, a missing quote and an empty value all give an empty string, which
// InitInstance takes as not set.
std::string CLocatorApp::GetOptionValue(std::string option, std::string commandLine) {
  const size_t at = commandLine.find(option);
  if (at == std::string::npos) return {};
  const size_t open = commandLine.find('"', at);
  if (open == std::string::npos) return {};
  const size_t close = commandLine.find('"', open + 1);
  if (close == std::string::npos) return {};
  return commandLine.substr(open + 1, close - open - 1);
}

std::string CLocatorApp::GetCurrentDir() {
  std::string directory;
  if (!platform::GetCurrentDirectory(directory)) return {};
  // With a separator left at the end, GetLeafName would return an empty name.
  if (!directory.empty() && directory.back() == platform::kLocalSeparator) directory.pop_back();
  return directory;
}

void CLocatorApp::SetAcceptedLocation(std::string location) { m_strAccepted = std::move(location); }
