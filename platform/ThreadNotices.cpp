// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ThreadNotices.h"

#include <atomic>
#include <map>
#include <string_view>

#include "base/AsciiCase.h"

namespace platform {
namespace {

std::atomic<uint64_t> nextSerial{1};

constexpr std::string_view kRefusedGuest =
    " refused the guest, and neither the desktop keyring nor the user gave a password that it "
    "accepts\n";
constexpr std::string_view kRefusedConnection = " refused the connection: ";
constexpr std::string_view kRefusedSaved = " refused the password that the desktop keyring holds for ";

// A thread may make many calls before it next hands its lines to the log, and a hostile helper
// may answer each with lines of its own: what waits is bounded too. The walk hands its lines over
// after every proof, a few calls at a time; the bounds are twice what the log writes in a whole
// run, so that only a flood reaches them, and the log has cut its lines long before.
constexpr size_t kMaximumWaitingLines = 2048;
constexpr size_t kMaximumWaitingBytes = 512u << 10;

struct Waiting {
  std::vector<std::string> lines;
  size_t bytes = 0;
};

std::map<uint64_t, Waiting>& ThisThreadsLines() {
  thread_local std::map<uint64_t, Waiting> lines;
  return lines;
}

void Keep(Waiting& waiting, std::string line) {
  if (waiting.lines.size() >= kMaximumWaitingLines || waiting.bytes + line.size() > kMaximumWaitingBytes) return;
  waiting.bytes += line.size();
  waiting.lines.push_back(std::move(line));
}

}  // namespace

ThreadNotices::ThreadNotices() : serial_(nextSerial.fetch_add(1)) {}

// Other threads' lines of this owner cannot be reached from here; its serial is never used again.
ThreadNotices::~ThreadNotices() { ThisThreadsLines().erase(serial_); }

void ThreadNotices::Add(std::string line) { Keep(ThisThreadsLines()[serial_], std::move(line)); }

void ThreadNotices::Add(std::vector<std::string> lines) {
  if (lines.empty()) return;
  Waiting& waiting = ThisThreadsLines()[serial_];
  for (std::string& line : lines) Keep(waiting, std::move(line));
}

std::string RefusalNotice(const std::string& server, const std::string& reason) {
  if (reason.empty()) return "\\\\" + server + std::string(kRefusedGuest);
  return "\\\\" + server + std::string(kRefusedConnection) + reason + "\n";
}

std::string NoticeSubject(const std::string& line) {
  if (line.rfind("\\\\", 0) != 0) return line;
  if (const size_t saved = line.find(kRefusedSaved, 2); saved != std::string::npos)
    return "saved password refused " + AsciiLower(line.substr(0, saved));
  size_t end = line.find(kRefusedConnection, 2);
  if (end == std::string::npos && line.size() > kRefusedGuest.size() + 2 &&
      line.compare(line.size() - kRefusedGuest.size(), kRefusedGuest.size(), kRefusedGuest) == 0)
    end = line.size() - kRefusedGuest.size();
  if (end == std::string::npos) return line;
  return "refusal " + AsciiLower(line.substr(0, end));
}

std::vector<std::string> ThreadNotices::Take() {
  auto& lines = ThisThreadsLines();
  const auto found = lines.find(serial_);
  if (found == lines.end()) return {};
  std::vector<std::string> taken = std::move(found->second.lines);
  lines.erase(found);
  return taken;
}

}  // namespace platform
