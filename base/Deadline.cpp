// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Deadline.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

Deadline Deadline::After(std::chrono::milliseconds bound) {
  const Clock::time_point now = Clock::now();
  if (bound <= std::chrono::milliseconds::zero()) return Deadline(now);
  // Compared in milliseconds: a bound such as milliseconds::max() does not fit the clock's
  // nanoseconds, and adding it would wrap round into the past.
  const auto room = std::chrono::floor<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (bound >= room) return Deadline(Clock::time_point::max());
  return Deadline(now + bound);
}

std::chrono::milliseconds Deadline::Left() const {
  const Clock::time_point now = Clock::now();
  if (now >= when_) return std::chrono::milliseconds::zero();
  return std::chrono::ceil<std::chrono::milliseconds>(when_ - now);
}

int Deadline::PollMilliseconds() const {
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(Left().count(), INT_MAX));
}

Polled PollUntil(std::span<pollfd> descriptors, const Deadline& deadline) {
  // Each pass either returns or was cut short by a signal; once the deadline has passed, poll
  // is given no time at all, so a stream of signals cannot hold the loop past it.
  for (;;) {
    const int ready = ::poll(descriptors.data(), descriptors.size(), deadline.PollMilliseconds());
    if (ready > 0) return {Polled::Outcome::Ready};
    if (ready == 0) return {Polled::Outcome::Expired};
    if (errno != EINTR) return {Polled::Outcome::Failed, errno};
    if (deadline.Expired()) return {Polled::Outcome::Expired};
  }
}

}  // namespace platform
