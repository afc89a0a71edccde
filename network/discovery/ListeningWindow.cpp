// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/ListeningWindow.h"

#include <algorithm>

namespace platform::discovery {

ListeningWindow::ListeningWindow(Clock::time_point start, std::chrono::milliseconds bound,
                                 bool closeWhenSettled)
    : start_(start), bound_(bound), closeWhenSettled_(closeWhenSettled) {}

void ListeningWindow::SettleAt(Clock::time_point when) {
  settled_ = settled_ ? std::min(*settled_, when) : when;
}

ListeningWindow::Clock::time_point ListeningWindow::End() const {
  const Clock::time_point bound = start_ + bound_;
  if (!closeWhenSettled_ || !settled_) return bound;
  return std::min(bound, *settled_);
}

ListeningEnd ListeningWindow::Reason() const {
  return closeWhenSettled_ && settled_ && *settled_ < start_ + bound_ ? ListeningEnd::Settled
                                                                      : ListeningEnd::Bound;
}

}  // namespace platform::discovery
