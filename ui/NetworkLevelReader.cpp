// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NetworkLevelReader.h"

#include <cstring>
#include <memory>

#include "platform/Errors.h"
#include "platform/LastError.h"

namespace {

// As the search reads a level: a batch buffer of the same size, as many entries as fit.
constexpr uint32_t kBatchBytes = 6400;
// A single entry larger than this is not a name a user could pick; the level ends there.
constexpr uint32_t kLargestBatchBytes = 1 << 20;
// Bounds a backend that never says the level is exhausted.
constexpr int kMostReads = 100000;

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

  platform::EnumHandle handle = nullptr;
  level.error = provider_.OpenEnum(platform::RESOURCE_GLOBALNET, platform::RESOURCETYPE_ANY, 0,
                                   parent ? &*parent : nullptr, &handle);
  if (level.error != platform::ERROR_SUCCESS) {
    level.errorText = ExtendedErrorText();
    return level;
  }

  uint32_t capacity = kBatchBytes;
  auto buffer = std::make_unique<char[]>(capacity);
  for (int reads = 0; reads < kMostReads && !Stopping(); ++reads) {
    uint32_t count = 0xFFFFFFFFu;
    uint32_t size = capacity;
    const uint32_t result = provider_.EnumResource(handle, &count, buffer.get(), &size);
    if (result == platform::ERROR_MORE_DATA && size > capacity && size <= kLargestBatchBytes) {
      capacity = size;
      buffer = std::make_unique<char[]>(capacity);
      continue;
    }
    if (result != platform::ERROR_SUCCESS) {
      if (result != platform::ERROR_NO_MORE_ITEMS) {
        level.error = result;
        level.errorText = ExtendedErrorText();
      }
      break;
    }
    for (uint32_t index = 0; index < count; ++index) {
      // The provider lays records out without regard to alignment.
      platform::NetResource record;
      std::memcpy(&record, buffer.get() + index * sizeof record, sizeof record);
      level.entries.push_back(platform::EntryFromResource(record));
    }
  }
  provider_.CloseEnum(handle);
  return level;
}

// Read on the failing call's thread, right after it: the provider keeps it per thread.
std::string NetworkLevelReader::ExtendedErrorText() {
  if (platform::GetLastError() != platform::ERROR_EXTENDED_ERROR) return "";
  uint32_t code = 0;
  char description[2048] = "";
  char providerName[2048] = "";
  if (provider_.GetLastExtendedError(&code, description, sizeof description, providerName,
                                     sizeof providerName) != platform::ERROR_SUCCESS)
    return "";
  return description;
}
