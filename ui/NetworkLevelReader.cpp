// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NetworkLevelReader.h"

#include "platform/Errors.h"
#include "system/NetworkLevel.h"

namespace {

// As the search reads a level: a batch buffer of the same size, as many entries as fit.
constexpr uint32_t kBatchBytes = 6400;
// A single entry larger than this is not a name a user could pick; the level ends there.
constexpr uint32_t kLargestBatchBytes = 1 << 20;

platform::NetResource ResourceFrom(const platform::NetEntry& entry) {
  return platform::NetResource{entry.scope,
                               entry.type,
                               entry.displayType,
                               entry.usage,
                               entry.localName.c_str(),
                               entry.remoteName.c_str(),
                               entry.comment.c_str(),
                               entry.provider.c_str(),
                               entry.backendKey.c_str()};
}

}  // namespace

NetworkLevelReader::NetworkLevelReader(platform::NetworkProvider& provider, Delivery deliver)
    : provider_(provider), deliver_(std::move(deliver)), thread_([this] { Loop(); }) {}

NetworkLevelReader::~NetworkLevelReader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  thread_.join();
}

void NetworkLevelReader::Read(uint64_t id, std::optional<platform::NetEntry> parent) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Request{id, std::move(parent)});
  }
  wake_.notify_one();
}

bool NetworkLevelReader::Stopping() {
  std::lock_guard lock(mutex_);
  return stop_;
}

void NetworkLevelReader::Loop() {
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    Level level = ReadLevel(request);
    // Checked under the lock so that no delivery starts once the destructor has begun.
    std::lock_guard lock(mutex_);
    if (stop_) return;
    deliver_(std::move(level));
  }
}

NetworkLevelReader::Level NetworkLevelReader::ReadLevel(const Request& request) {
  Level level;
  level.id = request.id;
  std::optional<platform::NetResource> parent;
  if (request.parent) parent = ResourceFrom(*request.parent);

  platform::NetworkLevel reading(provider_, kBatchBytes, kLargestBatchBytes);
  level.error = reading.Open(parent ? &*parent : nullptr);
  if (level.error == platform::ERROR_SUCCESS) {
    level.error = reading.ReadEntries(
        [this] { return !Stopping(); },
        [&](const platform::NetResource& record) {
          level.entries.push_back(platform::EntryFromResource(record));
        });
  }
  if (level.error != platform::ERROR_SUCCESS && reading.Failure().extended)
    level.errorText = reading.Failure().extended->description;
  return level;
}
