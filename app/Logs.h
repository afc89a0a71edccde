// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The two diagnostic logs. A text is appended unchanged, only when logging is on and the text is
// not empty, each append opening and closing the file in the current directory anew. Failures
// are dropped: logging never disturbs its caller.
constexpr const char* kErrorLogName = "ERROR.log";
constexpr const char* kServersLogName = "servers.txt";

void AppendErrorLog(int enabled, std::string text);

// Whether the bytes below 0x20 and 0x7F are escaped: always in a name from outside; the program's
// own texts keep the line breaks they were written with.
enum class ControlBytes { Escaped, Kept };

// The one rule by which a text is written where people read it, in a log line or a widget: every
// control byte (below 0x20, and 0x7F), every bidirectional control (U+202A-U+202E and
// U+2066-U+2069, which would reorder what follows them on screen) and every byte that is not part
// of well-formed UTF-8 is written as \xNN, byte by byte, so that no name can end a line, start
// one, rewrite what a terminal shows or look like another name. Every other byte stays, so
// ordinary names, UNC backslashes and non-ASCII names read as they are.
std::string EscapeText(std::string_view text, ControlBytes controls);
// A name from outside (the network, the command line): EscapeText with every control escaped.
std::string EscapeControlBytes(std::string_view name);
// A line from outside: escaped as a name, but its own last line feed stays the line's end.
std::string EscapeLine(std::string_view line);
// One byte in that notation.
void AppendEscapedByte(std::string& out, unsigned char byte);
void AppendLogFile(const char* fileName, int enabled, const std::string& text);
// The share listing's two messages for the process's own standard output.
void WriteStandardOutput(const std::string& text);

// One piece of what a thread's work writes for the user, held back instead of written: a log
// text as AppendLogFile would append it, the lines for ERROR.log that the network's calls left
// (at a proof, where they are logged, or left over for the next proof), a location that the
// search proved, or text for standard output.
struct HeldOutput {
  enum class Kind { Log, Notices, NoticesLeft, Find, StandardOutput };
  Kind kind = Kind::Log;
  // Log: kErrorLogName or kServersLogName.
  const char* fileName = nullptr;
  std::string text;
  std::vector<std::string> lines;

  // What it costs to keep, for bounds on what waits.
  size_t Bytes() const;
};

// Takes what a thread writes while it is that thread's holder. Work done side by side on several
// threads so hands its output to whoever writes it out in the order that one thread working
// through it all would have written it.
class OutputHolder {
 public:
  virtual ~OutputHolder() = default;
  virtual void Hold(HeldOutput output) = 0;
};

// The calling thread's holder, or null when the thread writes its output itself.
OutputHolder* ThisThreadsHolder();
// Makes holder (null: none) the calling thread's, and returns the one it replaces.
OutputHolder* SetThisThreadsHolder(OutputHolder* holder);
