// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/NetworkBackend.h"

// Reads the children of network entries on a thread of its own, one level at a time, so that a
// slow server never freezes the window that asked. The entries are the backend's own values,
// passed on as they came: nothing a tree shows needs the provider's batch buffers. Results leave
// through the delivery function, which runs on the reader's thread. Destroying the reader stops
// it between two network calls and waits for the call in progress; nothing is delivered after
// that.
class NetworkLevelReader {
 public:
  struct Level {
    uint64_t id = 0;
    std::vector<platform::NetEntry> entries;
    // 0, or the code with which opening or reading the level failed after those entries.
    uint32_t error = 0;
    // The provider's own words for that failure, when it left any.
    std::string errorText;
  };
  using Delivery = std::function<void(Level)>;

  NetworkLevelReader(platform::NetworkBackend& network, Delivery deliver);
  ~NetworkLevelReader();
  NetworkLevelReader(const NetworkLevelReader&) = delete;
  NetworkLevelReader& operator=(const NetworkLevelReader&) = delete;

  // Queues the read of parent's children (of the network's root without a parent).
  void Read(uint64_t id, std::optional<platform::NetEntry> parent);

 private:
  struct Request {
    uint64_t id;
    std::optional<platform::NetEntry> parent;
  };

  void Loop();
  Level ReadLevel(const Request& request);
  bool Stopping();

  platform::NetworkBackend& network_;
  Delivery deliver_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> queue_;
  bool stop_ = false;
  std::thread thread_;
};
