// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Logs.h"

#include "platform/File.h"

void AppendErrorLog(int enabled, std::string text) { AppendLogFile(kErrorLogName, enabled, text); }

std::string EscapeControlBytes(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char character : name) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += character;
      continue;
    }
    AppendEscapedByte(shown, byte);
  }
  return shown;
}

std::string EscapeLine(std::string_view line) {
  const bool ended = !line.empty() && line.back() == '\n';
  return EscapeControlBytes(ended ? line.substr(0, line.size() - 1) : line) + (ended ? "\n" : "");
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
  static const char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[byte >> 4];
  out += hex[byte & 0x0F];
}

void AppendLogFile(const char* fileName, int enabled, const std::string& text) {
  if (!enabled || text.empty()) return;
  platform::File file;
  // The open waits while another append holds the file, so two appends at once both land.
  if (!file.Open(fileName, platform::File::Mode::AppendExclusive)) return;
  // A failure after the open is dropped like a failed open: logging never disturbs its caller.
  if (file.SeekToEnd()) file.Write(text.data(), text.size());
  file.Close();
}
