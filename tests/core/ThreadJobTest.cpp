// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/ThreadJob.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::Deadline;

// A job whose work runs until the test lets it end.
class GatedJob : public CThreadJob {
 public:
  ~GatedJob() override {
    Release();
    AbandonAndWait();
  }
  uint32_t Run() override {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return open_; });
    return 0;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

TEST(ThreadJobTest, WaitingForTheWorkersEndReturnsWhenItEndsOrAtTheDeadline) {
  GatedJob job;
  EXPECT_TRUE(job.WaitUntilEnded(Deadline::After(0ms))) << "no worker yet: nothing to wait for";

  ASSERT_TRUE(job.Start(0, 0));
  const Deadline shortly = Deadline::After(50ms);
  EXPECT_FALSE(job.WaitUntilEnded(shortly));
  EXPECT_TRUE(shortly.Expired()) << "gave up before its deadline";
  EXPECT_TRUE(job.IsRunning());

  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    job.Release();
  });
  // The end wakes the wait: it does not run on to its far deadline.
  const Deadline far = Deadline::After(10s);
  EXPECT_TRUE(job.WaitUntilEnded(far));
  EXPECT_FALSE(far.Expired());
  EXPECT_FALSE(job.IsRunning());
  releaser.join();
  // The next work starts on the ended worker's place.
  EXPECT_TRUE(job.Start(0, 0));
}

}  // namespace
