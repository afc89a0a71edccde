// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/NetworkLevel.h"

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"
#include "system/LastError.h"

namespace platform {
namespace {

constexpr uint32_t kAsManyAsFit = 0xFFFFFFFFu;
constexpr uint32_t kDescriptionSize = 2048;
// A level is read until the provider says it is done, however many batches that takes.
constexpr int kMostEmptyReadsInARow = 1024;
constexpr uint64_t kMostEntries = uint64_t{1} << 24;

}  // namespace

ProviderFailure FailureOf(const CallStatus& status) {
  ProviderFailure failure;
  failure.lastError = status.lastError;
  if (status.lastError == ERROR_EXTENDED_ERROR && status.extended && !status.extended->queryFails)
    failure.extended = status.extended;
  return failure;
}

ProviderFailure ReadProviderFailure(NetworkProvider& provider) {
  CallStatus left{0, GetLastError(), std::nullopt};
  // The provider is asked for its words only when the last error says it has some.
  if (left.lastError == ERROR_EXTENDED_ERROR) {
    uint32_t code = 0;
    char description[kDescriptionSize] = "";
    char providerName[kDescriptionSize] = "";
    const bool answered = provider.GetLastExtendedError(&code, description, kDescriptionSize, providerName,
                                                        kDescriptionSize) == ERROR_SUCCESS;
    // A provider that fills the whole buffer need not end it.
    description[kDescriptionSize - 1] = '\0';
    providerName[kDescriptionSize - 1] = '\0';
    left.extended = ExtendedError{code, description, providerName, !answered};
  }
  return FailureOf(left);
}

bool LevelBound::Exceeded() const {
  return emptyReadsInARow_ >= kMostEmptyReadsInARow || entries_ >= kMostEntries;
}

void LevelBound::Count(uint64_t delivered) {
  emptyReadsInARow_ = delivered == 0 ? emptyReadsInARow_ + 1 : 0;
  entries_ += delivered;
}

NetworkLevel::NetworkLevel(NetworkProvider& provider, uint32_t batchBytes,
                           uint32_t largestBatchBytes)
    : provider_(provider),
      capacity_(batchBytes),
      largest_(std::max(batchBytes, largestBatchBytes)),
      buffer_(std::make_unique<unsigned char[]>(batchBytes)) {}

NetworkLevel::~NetworkLevel() { Close(); }

uint32_t NetworkLevel::Open(const NetResource* parent) {
  Close();
  failure_ = {};
  const uint32_t opened =
      provider_.OpenEnum(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, parent, &handle_);
  if (opened != ERROR_SUCCESS) {
    failure_ = ReadProviderFailure(provider_);
    return opened;
  }
  open_ = true;
  return ERROR_SUCCESS;
}

uint32_t NetworkLevel::ReadEntries(const std::function<bool()>& proceed,
                                   const std::function<void(const NetResource&)>& each) {
  uint32_t status = open_ ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  LevelBound bound;
  while (open_ && proceed()) {
    if (bound.Exceeded()) {
      status = LevelBound::kError;
      failure_ = FailureOf(LevelBound::Failure());
      break;
    }
    uint32_t count = kAsManyAsFit;
    uint32_t size = capacity_;
    status = provider_.EnumResource(handle_, &count, buffer_.get(), &size);
    if (status == ERROR_MORE_DATA && size > capacity_ && size <= largest_) {
      capacity_ = size;
      buffer_ = std::make_unique<unsigned char[]>(capacity_);
      status = ERROR_SUCCESS;
      bound.Count(0);
      continue;
    }
    if (status != ERROR_SUCCESS) {
      if (status == ERROR_NO_MORE_ITEMS) {
        status = ERROR_SUCCESS;
      } else {
        failure_ = ReadProviderFailure(provider_);
      }
      break;
    }
    // A count beyond what the buffer holds would read past it.
    const uint32_t fit = capacity_ / sizeof(NetResource);
    const uint32_t delivered = std::min(count, fit);
    bound.Count(delivered);
    for (uint32_t index = 0; index < delivered && proceed(); ++index) {
      // The provider lays records out without regard to the buffer's alignment.
      NetResource record;
      std::memcpy(&record, buffer_.get() + index * sizeof record, sizeof record);
      each(record);
    }
  }
  Close();
  return status;
}

void NetworkLevel::Close() {
  if (!open_) return;
  provider_.CloseEnum(handle_);
  open_ = false;
  handle_ = nullptr;
}

}  // namespace platform
