// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

// The two diagnostic logs. A text is appended unchanged, only when logging is on and the text is
// not empty, each append opening and closing the file in the current directory anew. Failures
// are dropped: logging never disturbs its caller.
constexpr const char* kErrorLogName = "ERROR.log";
constexpr const char* kServersLogName = "servers.txt";

void AppendErrorLog(int enabled, std::string text);

// A name from outside (the network, the command line) as a log line or the dialog may show it:
// every control byte (below 0x20, and 0x7F) written as \xNN, so that no name can end a line,
// start one or rewrite what a terminal shows. Every other byte stays, so ordinary names, UNC
// backslashes and non-ASCII names read as they are.
std::string EscapeControlBytes(std::string_view name);
// A line from outside (a notice of the network's) escaped the same way, its own last line feed
// kept: it stays one line of the log.
std::string EscapeLine(std::string_view line);
// One byte in that notation, for a caller that escapes more than control bytes.
void AppendEscapedByte(std::string& out, unsigned char byte);
void AppendLogFile(const char* fileName, int enabled, const std::string& text);
