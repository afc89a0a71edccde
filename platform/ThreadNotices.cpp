// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ThreadNotices.h"

#include <atomic>
#include <map>

namespace platform {
namespace {

std::atomic<uint64_t> nextSerial{1};

std::map<uint64_t, std::vector<std::string>>& ThisThreadsLines() {
  thread_local std::map<uint64_t, std::vector<std::string>> lines;
  return lines;
}

}  // namespace

ThreadNotices::ThreadNotices() : serial_(nextSerial.fetch_add(1)) {}

// Other threads' lines of this owner cannot be reached from here; its serial is never used again.
ThreadNotices::~ThreadNotices() { ThisThreadsLines().erase(serial_); }

void ThreadNotices::Add(std::string line) { ThisThreadsLines()[serial_].push_back(std::move(line)); }

void ThreadNotices::Add(std::vector<std::string> lines) {
  if (lines.empty()) return;
  std::vector<std::string>& kept = ThisThreadsLines()[serial_];
  for (std::string& line : lines) kept.push_back(std::move(line));
}

std::vector<std::string> ThreadNotices::Take() {
  auto& lines = ThisThreadsLines();
  const auto found = lines.find(serial_);
  if (found == lines.end()) return {};
  std::vector<std::string> taken = std::move(found->second);
  lines.erase(found);
  return taken;
}

}  // namespace platform
