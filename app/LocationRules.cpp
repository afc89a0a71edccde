// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "system/CurrentDirectory.h"
#include "platform/ThreadNotices.h"

// The home directory is a host path and is split on the host's separator; server locations and
// the check path are UNC paths and keep the backslash.
namespace {
constexpr char kUncSeparator = '\\';

// Lines that calls on this thread left and that no proof has logged yet, besides those the
// network still holds for the thread: each thread's own, so that the user's proof never logs a
// search's lines nor the search the user's.
std::vector<std::string>& KeptNotices() {
  thread_local std::vector<std::string> kept;
  return kept;
}
}  // namespace

// /opt/q/Suite/Client gives Client. A path without a separator, or one that ends in it, gives an
// empty name.
std::string CLocatorApp::GetLeafName() {
  const size_t last = m_strHomeDir.rfind(platform::kLocalSeparator);
  if (last == std::string::npos) return {};
  return m_strHomeDir.substr(last + 1);
}

// In /opt/q/Suite/Client the last separator is at 12 and the one before at 6, so the five
// characters from 7 are returned: Suite.
std::string CLocatorApp::GetParentName() {
  const size_t last = m_strHomeDir.rfind(platform::kLocalSeparator);
  if (last == std::string::npos) return {};
  // With last at 0, last - 1 would wrap round and the search would find the same separator again,
  // so /Client would name Client as its own parent.
  if (last == 0) return {};
  const size_t before = m_strHomeDir.rfind(platform::kLocalSeparator, last - 1);
  if (before == std::string::npos) return m_strHomeDir.substr(0, last);
  return m_strHomeDir.substr(before + 1, last - before - 1);
}

// Only the last component is compared, so a second call adds nothing: with sub directory v2,
// \\H01\Quenlith becomes \\H01\Quenlith\v2 and then stays so.
std::string CLocatorApp::AppendSubDir(std::string location) {
  if (m_strSubDir.empty()) return location;
  size_t last = location.rfind(kUncSeparator);
  if (last == std::string::npos) last = location.rfind('/');
  const std::string component = last == std::string::npos ? location : location.substr(last + 1);
  if (component == m_strSubDir) return location;
  return location + kUncSeparator + m_strSubDir;
}

// The reverse of AppendSubDir for display: \\H01\Quenlith\v2 loses v2, then the backslash left at
// its end. With no sub directory set, trailing separators are still trimmed.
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
  return system_.Files().FindFirst(path) == 0 ? 1 : 0;
}

std::string CLocatorApp::CheckPath(std::string location) {
  const std::string leaf = GetLeafName();
  const std::string parent = GetParentName();
  const std::string base = AppendSubDir(std::move(location));
  return base + kUncSeparator + parent + kUncSeparator + leaf + kUncSeparator + m_strMarker;
}

void CLocatorApp::LogNetworkNotices() {
  std::vector<std::string> lines = system_.Network().TakeNotices();
  // Also without lines: what was kept for this proof is logged here.
  if (OutputHolder* holder = ThisThreadsHolder()) {
    holder->Hold({HeldOutput::Kind::Notices, nullptr, {}, std::move(lines)});
    return;
  }
  LogNotices(std::move(lines));
}

void CLocatorApp::KeepNetworkNotices() {
  std::vector<std::string> lines = system_.Network().TakeNotices();
  if (lines.empty()) return;
  if (OutputHolder* holder = ThisThreadsHolder()) {
    holder->Hold({HeldOutput::Kind::NoticesLeft, nullptr, {}, std::move(lines)});
    return;
  }
  KeepNotices(std::move(lines));
}

void CLocatorApp::KeepNotices(std::vector<std::string> lines) {
  std::vector<std::string>& kept = KeptNotices();
  for (std::string& line : lines) kept.push_back(std::move(line));
}

void CLocatorApp::LogNotices(std::vector<std::string> lines) {
  std::vector<std::string> all;
  all.swap(KeptNotices());
  for (std::string& line : lines) all.push_back(std::move(line));
  for (const std::string& notice : all) {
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
  const std::string checkPath = CheckPath(std::move(location));
  AppendErrorLog(m_bLogging, "Checking for the following server location: ");
  AppendErrorLog(m_bLogging, EscapeControlBytes(checkPath));
  AppendErrorLog(m_bLogging, "\n");
  const int found = FileExists(checkPath);
  LogNetworkNotices();
  if (found == 1) return 1;
  AppendErrorLog(m_bLogging, "Server Validation Failed\n");
  return 0;
}
