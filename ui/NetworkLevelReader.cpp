// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NetworkLevelReader.h"

#include <memory>

#include "platform/Errors.h"
#include "system/NetworkLevel.h"

NetworkLevelReader::NetworkLevelReader(platform::NetworkBackend& network, Delivery deliver)
    : network_(network), deliver_(std::move(deliver)), thread_([this] { Loop(); }) {}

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
  std::unique_ptr<platform::EnumCursor> cursor;
  platform::CallStatus status = network_.OpenEnum(request.parent ? &*request.parent : nullptr, cursor);
  // The backend's batches only say where a provider's buffer would end; the tree takes the
  // entries of all of them, under the bound that the search's reading of a level keeps.
  platform::LevelBound bound;
  bool entrySinceBatchEnd = false;
  while (status.result == platform::ERROR_SUCCESS && cursor != nullptr && !Stopping()) {
    if (bound.Exceeded()) {
      status = platform::LevelBound::Failure();
      break;
    }
    platform::NetEntry entry;
    status = cursor->Next(entry);
    if (status.result == platform::ERROR_SUCCESS) {
      bound.Count(1);
      entrySinceBatchEnd = true;
      level.entries.push_back(std::move(entry));
    } else if (status.result == platform::kEndOfBatch) {
      if (!entrySinceBatchEnd) bound.Count(0);
      entrySinceBatchEnd = false;
      status = {};
    } else if (status.result == platform::ERROR_NO_MORE_ITEMS) {
      status = {};
      break;
    }
  }
  level.error = status.result;
  if (level.error != platform::ERROR_SUCCESS) {
    const platform::ProviderFailure failure = platform::FailureOf(status);
    if (failure.extended) level.errorText = failure.extended->description;
  }
  return level;
}
