// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <optional>

#include "platform/SourceSurvey.h"

// How long a source of servers that waits for answers from the link (WS-Discovery, DNS-SD)
// keeps listening: until its protocol says that every answer is in, and never past the
// window's bound. A window set for a slow link is listened to its end whatever the protocol
// says, since there the peers' answers may take longer than the protocol allows them. Knows
// nothing of sockets or of avahi; the sources tell it when they have settled and ask it when
// to stop.
namespace platform::discovery {

class ListeningWindow {
 public:
  using Clock = std::chrono::steady_clock;

  // closeWhenSettled false: a fixed window of `bound`.
  ListeningWindow(Clock::time_point start, std::chrono::milliseconds bound, bool closeWhenSettled);

  // The protocol's own end, once the source knows it (WS-Discovery as soon as its sends are
  // planned, DNS-SD when avahi-daemon has reported everything it knows). The earliest one
  // told counts.
  void SettleAt(Clock::time_point when);

  // When listening stops, as far as is known now.
  Clock::time_point End() const;
  bool Over(Clock::time_point now) const { return now >= End(); }
  // Why it stops (or stopped) at End().
  ListeningEnd Reason() const;
  std::chrono::milliseconds Bound() const { return bound_; }

 private:
  Clock::time_point start_;
  std::chrono::milliseconds bound_;
  bool closeWhenSettled_;
  std::optional<Clock::time_point> settled_;
};

}  // namespace platform::discovery
