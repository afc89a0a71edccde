// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "system/CurrentDirectory.h"
#include "platform/ThreadNotices.h"

// The home directory is a host path and is split on the host's separator; server locations and
// the check path are UNC paths and keep the backslash.
namespace {
constexpr char kUncSeparator = '\\';
}  // namespace

std::string CLocatorApp::GetLeafName() {
  const size_t last = m_strHomeDir.rfind(platform::kLocalSeparator);
  if (last == std::string::npos) return {};
  return m_strHomeDir.substr(last + 1);
}

std::string CLocatorApp::GetParentName() {
  const size_t last = m_strHomeDir.rfind(platform::kLocalSeparator);
  if (last == std::string::npos) return {};
  if (last == 0) return {};
  const size_t before = m_strHomeDir.rfind(platform::kLocalSeparator, last - 1);
  if (before == std::string::npos) return m_strHomeDir.substr(0, last);
  return m_strHomeDir.substr(before + 1, last - before - 1);
}

std::string CLocatorApp::AppendSubDir(std::string location) {
  if (m_strSubDir.empty()) return location;
  size_t last = location.rfind(kUncSeparator);
  if (last == std::string::npos) last = location.rfind('/');
  const std::string component = last == std::string::npos ? location : location.substr(last + 1);
  if (component == m_strSubDir) return location;
  return location + kUncSeparator + m_strSubDir;
}

std::string CLocatorApp::StripSubDir(std::string location) {
  if (location.find(m_strSubDir) == std::string::npos) return location;
  if (!m_strSubDir.empty() && location.size() >= m_strSubDir.size() &&
      location.compare(location.size() - m_strSubDir.size(), m_strSubDir.size(), m_strSubDir) == 0)
    location.erase(location.size() - m_strSubDir.size());
  while (!location.empty() && location.back() == kUncSeparator) location.pop_back();
  while (!location.empty() && location.back() == '/') location.pop_back();
  return location;
}

int CLocatorApp::FileExists(std::string path) {
  return FileExists(std::move(path), system_.Files());
}

int CLocatorApp::FileExists(std::string path, platform::FileFinder& files) {
  return files.FindFirst(path) == 0 ? 1 : 0;
}

std::string CLocatorApp::CheckPath(std::string location) {
  const std::string leaf = GetLeafName();
  const std::string parent = GetParentName();
  const std::string base = AppendSubDir(std::move(location));
  return base + kUncSeparator + parent + kUncSeparator + leaf + kUncSeparator + m_strMarker;
}

void CLocatorApp::LogNetworkNotices() { LogNetworkNotices(system_.Network()); }

void CLocatorApp::LogNetworkNotices(platform::NetworkBackend& network) {
  for (const std::string& notice : network.TakeNotices()) {
    // Every call that met a refusal or a missing keyring says so; the log says it once. A helper
    // that floods the log is bounded here, in the order the walk logs, so that where the log is
    // cut does not depend on which call ended first.
    {
      std::lock_guard lock(noticesMutex_);
      if (noticesCut_) continue;
      std::string subject = platform::NoticeSubject(notice);
      if (noticesLogged_.count(subject) != 0) continue;
      if (noticesLogged_.size() >= kMaximumNoticesPerRun ||
          noticeBytesLogged_ + notice.size() > kMaximumNoticeBytesPerRun) {
        noticesCut_ = true;
        AppendErrorLog(m_bLogging, "Further lines that the network helpers sent for this log were left out\n");
        continue;
      }
      noticeBytesLogged_ += notice.size();
      noticesLogged_.insert(std::move(subject));
    }
    // The helpers' lines name servers and shares as the network gave them.
    AppendErrorLog(m_bLogging, EscapeLine(notice));
  }
}

int CLocatorApp::ValidateLocation(std::string location) {
  return ValidateLocation(std::move(location), system_.Files());
}

int CLocatorApp::ValidateLocation(std::string location, platform::FileFinder& files) {
  const std::string checkPath = CheckPath(std::move(location));
  AppendErrorLog(m_bLogging, "Checking for the following server location: ");
  AppendErrorLog(m_bLogging, EscapeControlBytes(checkPath));
  AppendErrorLog(m_bLogging, "\n");
  const int found = FileExists(checkPath, files);
  LogNetworkNotices(files.Network());
  if (found == 1) return 1;
  AppendErrorLog(m_bLogging, "Server Validation Failed\n");
  return 0;
}
