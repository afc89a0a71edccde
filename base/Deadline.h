// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <poll.h>

#include <chrono>
#include <span>

// The moment by which a bounded wait must end, and the one wait on descriptors until then.
// Every bounded wait holds one of these instead of working out the time left itself, so that
// the clock (steady: a change of the wall clock neither shortens nor stretches a wait), the
// rounding and the handling of a signal that cuts a wait short are decided in one place.
namespace platform {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // The bound counted from now. A bound at or below zero is a deadline already passed; one
  // beyond the clock's range is the furthest moment the clock can hold.
  [[nodiscard]] static Deadline After(std::chrono::milliseconds bound);
  [[nodiscard]] static Deadline At(Clock::time_point moment) { return Deadline(moment); }

  [[nodiscard]] Clock::time_point When() const { return when_; }
  [[nodiscard]] bool Expired() const { return Clock::now() >= when_; }
  // Whole milliseconds rounded up, zero once passed: a wait given this never ends before the
  // deadline, so a loop that waits again after a time-out finds it passed instead of spinning
  // through zero-length waits in its last millisecond.
  [[nodiscard]] std::chrono::milliseconds Left() const;
  // Left() as poll() and the other millisecond time-outs take it: capped at an int's range.
  [[nodiscard]] int PollMilliseconds() const;

 private:
  explicit Deadline(Clock::time_point when) : when_(when) {}
  Clock::time_point when_;
};

// What a wait on descriptors came to. True when one is ready (their revents say which).
struct Polled {
  enum class Outcome { Ready, Expired, Failed };
  Outcome outcome = Outcome::Expired;
  int error = 0;  // poll's errno when Failed
  explicit operator bool() const { return outcome == Outcome::Ready; }
};

// poll() on the descriptors until one is ready, the deadline passes or poll fails. A signal
// that interrupts the wait does not end it: it goes on for the time left. With no descriptors
// it sleeps until the deadline.
[[nodiscard]] Polled PollUntil(std::span<pollfd> descriptors, const Deadline& deadline);

}  // namespace platform
