// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/StartupDialog.h"
#include "host/File.h"
#include "system/System.h"

// The application object: the run's settings from the command line, start-up, the rules that
// prove a server location, and the reference file. One per process, reached from any thread
// through AfxGetLocatorApp(); every setting but m_strAccepted is fixed before the dialog opens,
// which is why the worker thread may read them without a lock.
class CLocatorApp {
 public:
  using DialogFactory = std::function<std::unique_ptr<StartupDialog>()>;

  explicit CLocatorApp(platform::System& system);
  ~CLocatorApp();
  CLocatorApp(const CLocatorApp&) = delete;
  CLocatorApp& operator=(const CLocatorApp&) = delete;

  // Start-up: options, paths, the current location, the modal dialog, the write. Always false.
  bool InitInstance(const DialogFactory& makeDialog);

  int GetPlatform();
  std::string GetOptionValue(std::string option, std::string commandLine);
  std::string GetCurrentDir();
  void SetAcceptedLocation(std::string location);

  // Location rules.
  std::string GetLeafName();
  std::string GetParentName();
  std::string AppendSubDir(std::string location);
  std::string StripSubDir(std::string location);
  int FileExists(std::string path);
  int ValidateLocation(std::string location);
  // The path whose entry proves the location: the sub-directory rule, then the last two
  // components of the home directory and the marker.
  std::string CheckPath(std::string location);
  // Appends to ERROR.log what the calls that this thread made through the network layer had to
  // say since the last time (a keyring that cannot be reached, a server that refused), after
  // the lines kept for it: each line once for the run, under the proof whose call left it first.
  // A thread with an output holder hands the lines to it instead.
  void LogNetworkNotices();
  // Takes those lines without logging them: they wait for this thread's next LogNetworkNotices,
  // or go to its output holder as lines left over. Where work moves to another thread, the
  // lines of the calls made before go with what was written before.
  void KeepNetworkNotices();
  // What the two do with the lines once they are taken, for output held and written out later.
  void LogNotices(std::vector<std::string> lines);
  void KeepNotices(std::vector<std::string> lines);
  // The distinct lines from the network that one run logs at most, and their bytes; past either,
  // one line says that the rest were left out.
  static constexpr size_t kMaximumNoticesPerRun = 1024;
  static constexpr size_t kMaximumNoticeBytesPerRun = 256u << 10;

  // Reference file.
  std::string ReadRefFile();
  int ReadFirstLine(std::string path, std::string& out);
  std::string ReadLine(platform::File& file);
  int WriteRefFile();
  int WriteTextFile(std::string path, std::string text);

  // Browsing for the server folder.
  std::string BrowseIntoDialog(StartupDialog& dialog);
  std::string BrowseForServer();

  platform::System& System() { return system_; }

  std::string m_strRefFile;
  int m_bLogging = 0;
  std::string m_strSubDir;
  std::string m_strMarker;
  std::string m_strAccepted;
  std::string m_strHomeDir;

 private:
  platform::System& system_;
  // The file that the last failed WriteTextFile could not write: the path it was given, or the
  // file that a link there leads to.
  std::string failedFile_;
  // The lines already in ERROR.log; both threads log them.
  std::mutex noticesMutex_;
  std::set<std::string> noticesLogged_;
  size_t noticeBytesLogged_ = 0;
  bool noticesCut_ = false;
};

// The current application object; null before one is constructed and after it is destroyed.
CLocatorApp* AfxGetLocatorApp();

extern const char* const kDefaultMarker;  // "WIN.version"
