// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The busy cursor: a count of begin calls not yet ended. The cursor shows on the desktop while
// the count is above zero; an end call at zero leaves it at zero. Used on the user interface's
// thread only.
namespace platform {

class Desktop;

class WaitCursor {
 public:
  explicit WaitCursor(Desktop& desktop) : desktop_(desktop) {}
  // A count that goes away raised takes the busy cursor with it: nobody is left to end it.
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  void Begin();
  void End();
  int Count() const { return count_; }

 private:
  Desktop& desktop_;
  int count_ = 0;
};

}  // namespace platform
