// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// The two diagnostic logs. A text is appended unchanged, only when logging is on and the text is
// not empty, each append opening and closing the file in the current directory anew. Failures
// are dropped: logging never disturbs its caller.
constexpr const char* kErrorLogName = "ERROR.log";
constexpr const char* kServersLogName = "servers.txt";

void AppendErrorLog(int enabled, std::string text);
void AppendLogFile(const char* fileName, int enabled, const std::string& text);
