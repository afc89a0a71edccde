// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/HelperLauncher.h"

#include <future>

namespace platform::remote {

HelperLauncher::HelperLauncher(HelperCommand command)
    : command_(std::move(command)), thread_([this] { Work(); }) {}

HelperLauncher::~HelperLauncher() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HelperLauncher::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || !pending_.empty(); });
    if (pending_.empty()) return;
    std::function<void()> task = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

void HelperLauncher::SpawnThen(
    std::function<void(std::unique_ptr<HelperProcess>, std::string)> done) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back([this, done = std::move(done)] {
      std::string error;
      std::unique_ptr<HelperProcess> helper =
          HelperProcess::Start(command_.program, command_.arguments, error);
      done(std::move(helper), std::move(error));
    });
  }
  changed_.notify_all();
}

std::unique_ptr<HelperProcess> HelperLauncher::Spawn(std::string& error,
                                                     const std::vector<std::string>* arguments) {
  const std::vector<std::string>& given = arguments != nullptr ? *arguments : command_.arguments;
  std::promise<std::unique_ptr<HelperProcess>> started;
  std::future<std::unique_ptr<HelperProcess>> result = started.get_future();
  std::string reason;
  {
    std::lock_guard lock(mutex_);
    if (ending_) {
      error = "the program is closing";
      return nullptr;
    }
    pending_.push_back([&] {
      started.set_value(HelperProcess::Start(command_.program, given, reason));
    });
  }
  changed_.notify_all();
  std::unique_ptr<HelperProcess> helper = result.get();
  if (!helper) error = reason;
  return helper;
}

}  // namespace platform::remote
