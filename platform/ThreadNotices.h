// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Lines for ERROR.log that network calls leave, kept for the thread that made each call until
// that thread takes them. Calls made side by side on several threads (the search working on
// several servers at once, the dialog proving while a search runs) so hand every caller the lines of its own
// calls and never another's, whichever call ended first. A thread's lines go when it ends. It
// decides nothing about repeats: the log says each line once.
namespace platform {

class ThreadNotices {
 public:
  ThreadNotices();
  ~ThreadNotices();
  ThreadNotices(const ThreadNotices&) = delete;
  ThreadNotices& operator=(const ThreadNotices&) = delete;

  void Add(std::string line);
  void Add(std::vector<std::string> lines);
  // The calling thread's lines in the order they were added; they are forgotten.
  std::vector<std::string> Take();

 private:
  // Tells owners apart in every thread's store, also one made where a destroyed one lay.
  uint64_t serial_;
};

// The line that says a server refused a connection, and why (empty: the guest was refused, and
// neither the keyring nor the user gave a password that it accepts).
std::string RefusalNotice(const std::string& server, const std::string& reason);

// What makes two lines one for ERROR.log: the refusals of a server are one line, whatever their
// reasons (the first that the log meets stands for them), and so are its refusals of saved
// passwords, whichever account they were for, the server named in any case; every other line is
// itself.
std::string NoticeSubject(const std::string& line);

}  // namespace platform
