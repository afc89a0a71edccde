// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Deadline.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <fcntl.h>
#include <csignal>
#include <thread>

#include "host/Descriptor.h"

namespace {

using platform::Deadline;
using namespace std::chrono_literals;

TEST(DeadlineTest, TimeLeftAsWaitsTakeIt) {
  struct Case {
    const char* name;
    Deadline deadline;
    bool expired;
    int pollMilliseconds;  // -1: somewhere between 1 and the bound
  };
  const Case cases[] = {
      {"passed", Deadline::At(Deadline::Clock::now() - 1s), true, 0},
      {"zero bound", Deadline::After(0ms), true, 0},
      {"negative bound", Deadline::After(-5ms), true, 0},
      // A fraction of a millisecond left is one millisecond to wait, not a zero-length wait
      // that comes back before the deadline.
      {"under a millisecond", Deadline::At(Deadline::Clock::now() + 50ms + 300us), false, -1},
      // Adding this bound to the clock in nanoseconds would wrap round into the past.
      {"beyond the clock", Deadline::After(std::chrono::milliseconds::max()), false, INT_MAX},
      {"the furthest moment", Deadline::At(Deadline::Clock::time_point::max()), false, INT_MAX},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.deadline.Expired(), row.expired);
    if (row.pollMilliseconds >= 0) {
      EXPECT_EQ(row.deadline.PollMilliseconds(), row.pollMilliseconds);
    } else {
      EXPECT_GE(row.deadline.PollMilliseconds(), 1);
      EXPECT_LE(row.deadline.PollMilliseconds(), 51);
    }
  }
}

TEST(DeadlineTest, LeftRoundsUpSoAWaitOfItEndsPastTheDeadline) {
  // Waits of exactly what is left, again and again, as a loop that polls after each time-out
  // does: every wait must end at or past the deadline, or the last millisecond turns into a
  // busy loop of zero-length waits.
  const Deadline deadline = Deadline::At(Deadline::Clock::now() + 20ms + 500us);
  int waits = 0;
  while (!deadline.Expired() && waits < 1000) {
    ++waits;
    std::this_thread::sleep_for(deadline.Left());
  }
  EXPECT_TRUE(deadline.Expired());
  EXPECT_LE(waits, 2);
}

struct Pipe {
  platform::host::Descriptor read, write;
  Pipe() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read = platform::host::Descriptor(ends[0]);
    write = platform::host::Descriptor(ends[1]);
  }
};

TEST(DeadlineTest, PollUntilAnswersReadyOrTheDeadline) {
  Pipe pipe;
  pollfd waiting{pipe.read.Get(), POLLIN, 0};
  const Deadline quiet = Deadline::After(30ms);
  EXPECT_EQ(platform::PollUntil({&waiting, 1}, quiet).outcome, platform::Polled::Outcome::Expired);
  EXPECT_TRUE(quiet.Expired());

  ASSERT_EQ(::write(pipe.write.Get(), "x", 1), 1);
  EXPECT_TRUE(platform::PollUntil({&waiting, 1}, Deadline::After(10s)));
  EXPECT_NE(waiting.revents & POLLIN, 0);

  // Nothing to watch: a sleep until the deadline.
  const Deadline sleep = Deadline::After(20ms);
  EXPECT_EQ(platform::PollUntil({}, sleep).outcome, platform::Polled::Outcome::Expired);
  EXPECT_TRUE(sleep.Expired());
}

std::atomic<int> signalsCaught{0};
void CountSignal(int) { ++signalsCaught; }

// A signal handled without SA_RESTART makes poll fail with EINTR in the middle of its wait; the
// wait must go on for what is left, neither fail nor end early.
TEST(DeadlineTest, PollUntilWaitsOnThroughSignals) {
  struct sigaction action{};
  action.sa_handler = CountSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction previous{};
  ASSERT_EQ(::sigaction(SIGUSR2, &action, &previous), 0);

  Pipe pipe;
  pollfd waiting{pipe.read.Get(), POLLIN, 0};
  signalsCaught = 0;
  const pthread_t waiter = ::pthread_self();
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    for (int sent = 0; sent < 5 && !done; ++sent) {
      std::this_thread::sleep_for(20ms);
      ::pthread_kill(waiter, SIGUSR2);
    }
  });
  const Deadline deadline = Deadline::After(300ms);
  const platform::Polled polled = platform::PollUntil({&waiting, 1}, deadline);
  done = true;
  interrupter.join();
  ::sigaction(SIGUSR2, &previous, nullptr);

  EXPECT_EQ(polled.outcome, platform::Polled::Outcome::Expired) << "errno " << polled.error;
  EXPECT_TRUE(deadline.Expired());
  EXPECT_GT(signalsCaught.load(), 0);
}

}  // namespace
