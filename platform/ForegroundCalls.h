// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The network calls that the window waits for: those of the window's own thread, and those that
// another thread makes on its behalf while the window keeps painting (the proof on OK). A backend
// that keeps the window's calls apart from the search's, so that they never wait behind it, asks
// InForegroundCallScope beside its own test for the window's thread.
namespace platform {

// Marks the calling thread's calls as the window's for the scope's life.
class ForegroundCallScope {
 public:
  ForegroundCallScope();
  ~ForegroundCallScope();
  ForegroundCallScope(const ForegroundCallScope&) = delete;
  ForegroundCallScope& operator=(const ForegroundCallScope&) = delete;

 private:
  bool previous_;
};

bool InForegroundCallScope();

}  // namespace platform
