// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Logs.h"

#include <cstdio>

#include "host/File.h"
#include "base/TextConversion.h"

void AppendErrorLog(int enabled, std::string text) { AppendLogFile(kErrorLogName, enabled, text); }

namespace {

thread_local OutputHolder* holderOfThisThread = nullptr;

bool IsBidirectionalControl(char32_t codePoint) {
  return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

}  // namespace

std::string EscapeText(std::string_view text, ControlBytes controls) {
  std::string shown;
  shown.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    char32_t codePoint = 0;
    if (!platform::NextCodePoint(text, at, codePoint)) {
      // One byte at a time, so that every byte of an ill-formed sequence can be read off.
      AppendEscapedByte(shown, static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    const bool control = codePoint < 0x20 || codePoint == 0x7F;
    if ((control && controls == ControlBytes::Escaped) || IsBidirectionalControl(codePoint)) {
      for (size_t byte = start; byte < at; ++byte)
        AppendEscapedByte(shown, static_cast<unsigned char>(text[byte]));
    } else {
      shown.append(text.substr(start, at - start));
    }
  }
  return shown;
}

std::string EscapeControlBytes(std::string_view name) { return EscapeText(name, ControlBytes::Escaped); }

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
  if (OutputHolder* holder = ThisThreadsHolder()) {
    holder->Hold({HeldOutput::Kind::Log, fileName, text, {}});
    return;
  }
  platform::File file;
  // The open waits while another append holds the file, so two appends at once both land.
  if (!file.Open(fileName, platform::File::Mode::AppendExclusive)) return;
  // A failure after the open is dropped like a failed open: logging never disturbs its caller.
  if (file.SeekToEnd()) file.Write(text.data(), text.size());
  file.Close();
}

void WriteStandardOutput(const std::string& text) {
  if (OutputHolder* holder = ThisThreadsHolder()) {
    holder->Hold({HeldOutput::Kind::StandardOutput, nullptr, text, {}});
    return;
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

size_t HeldOutput::Bytes() const {
  size_t bytes = sizeof *this + text.size();
  for (const std::string& line : lines) bytes += sizeof line + line.size();
  return bytes;
}

OutputHolder* ThisThreadsHolder() { return holderOfThisThread; }

OutputHolder* SetThisThreadsHolder(OutputHolder* holder) {
  OutputHolder* previous = holderOfThisThread;
  holderOfThisThread = holder;
  return previous;
}
