// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/remote/HelperProcess.h"

// Starts network helpers from one thread of its own that lives as long as the launcher. A helper
// asks to be killed when its parent goes (PR_SET_PDEATHSIG), and Linux counts the thread that
// started it as that parent: a helper started from a search's worker would die with the worker.
// It starts helpers one at a time and knows nothing of pools.
namespace platform::remote {

struct HelperCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::chrono::milliseconds helloBound{10000};
};

class HelperLauncher {
 public:
  explicit HelperLauncher(HelperCommand command);
  ~HelperLauncher();
  HelperLauncher(const HelperLauncher&) = delete;
  HelperLauncher& operator=(const HelperLauncher&) = delete;

  // Has the launcher's thread start a helper and returns it before its hello, which the caller
  // awaits (HelperProcess::AwaitHello within Command().helloBound), so that the helper can be
  // ended while it starts; null with why on failure. arguments, when given, stand in for the
  // command's own.
  std::unique_ptr<HelperProcess> Spawn(std::string& error,
                                       const std::vector<std::string>* arguments = nullptr);
  // Starts a helper on the launcher's thread and hands it, before its hello, (or null and why)
  // to `done` there; returns at once. The launcher starts no other helper until `done` returns.
  void SpawnThen(std::function<void(std::unique_ptr<HelperProcess>, std::string)> done);

  const HelperCommand& Command() const { return command_; }

 private:
  void Work();

  HelperCommand command_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> pending_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace platform::remote
