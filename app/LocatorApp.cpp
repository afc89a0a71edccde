// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LocatorApp.h"
#include "app/Logs.h"

#include <atomic>

#include "system/CommandLine.h"
#include "system/CurrentDirectory.h"
#include "system/MessageBox.h"
#include "system/Version.h"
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

// Where the value of an option stands in the command line: the positions of its opening and
// closing quotes. False when the option has no value.
bool FindValueQuotes(const std::string& option, const std::string& commandLine, size_t& open,
                     size_t& close) {
  const size_t at = commandLine.find(option);
  if (at == std::string::npos) return false;
  open = commandLine.find('"', at);
  if (open == std::string::npos) return false;
  close = commandLine.find('"', open + 1);
  return close != std::string::npos;
}

// The first argument holding a double quote that the value of -p, -v or -d would be read from:
// that value ends at the argument's own quote and names something the user never gave (a home
// directory cut there puts root.ref into another directory). A stray argument that no option
// reads may hold one.
std::string ArgumentCutByItsQuote(const std::string& commandLine) {
  for (const platform::QuotedArgument& argument : platform::GetArgumentsHoldingQuotes()) {
    for (const char* option : {"-p", "-v", "-d"}) {
      size_t open = 0;
      size_t close = 0;
      if (FindValueQuotes(option, commandLine, open, close) && open < argument.end &&
          close >= argument.begin)
        return argument.text;
    }
  }
  return {};
}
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
  // Refused before anything is read, proven or shown.
  if (const std::string unquotable = ArgumentCutByItsQuote(platform::GetCommandLine());
      !unquotable.empty()) {
    const std::string shown = EscapeControlBytes(unquotable);
    AppendErrorLog(platform::GetCommandLine().find("-ls") != std::string::npos ? 1 : 0,
                   "Command line refused: an argument holds a double quote: " + shown + "\n");
    platform::ShowMessageBox(system_.Desktop(), "The command line argument " + shown +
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
    dialog->SetAutoStart(1);
    dialog->SetInstructions(LoadResourceString(IDS_SEARCHING));
  } else {
    const std::string current = ReadRefFile();
    if (current.empty()) {
      dialog->SetFirstResult("No Current Server Directory");
    } else {
      const int proven = ValidateLocation(current);
      const std::string shown = StripSubDir(current);
      if (proven) {
        dialog->SetFirstResult(shown);
        dialog->SetLocation(shown);
      } else {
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

std::string CLocatorApp::GetOptionValue(std::string option, std::string commandLine) {
  size_t open = 0;
  size_t close = 0;
  if (!FindValueQuotes(option, commandLine, open, close)) return {};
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
