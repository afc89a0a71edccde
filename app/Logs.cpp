// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Logs.h"

#include "platform/File.h"

void AppendErrorLog(int enabled, std::string text) { AppendLogFile(kErrorLogName, enabled, text); }

void AppendLogFile(const char* fileName, int enabled, const std::string& text) {
  if (!enabled || text.empty()) return;
  platform::File file;
  // The open waits while another append holds the file, so two appends at once both land.
  if (!file.Open(fileName, platform::File::Mode::AppendExclusive)) return;
  // A failure after the open is dropped like a failed open: logging never disturbs its caller.
  if (file.SeekToEnd()) file.Write(text.data(), text.size());
  file.Close();
}
