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
// A level is read until the provider says it is done, however many batches that takes. Only
// what no network holds is cut, as a failed read: reads in a row that deliver nothing (a
// provider stuck answering empty batches), or more entries than any level of a network has (a
// provider that never ends).
constexpr int kMostEmptyReadsInARow = 1024;
constexpr uint64_t kMostEntries = uint64_t{1} << 24;
constexpr uint32_t kEndlessLevel = ERROR_UNEXP_NET_ERR;

}  // namespace

ProviderFailure ReadProviderFailure(NetworkProvider& provider) {
  ProviderFailure failure;
  failure.lastError = GetLastError();
  if (failure.lastError != ERROR_EXTENDED_ERROR) return failure;
  uint32_t code = 0;
  char description[kDescriptionSize] = "";
  char providerName[kDescriptionSize] = "";
  if (provider.GetLastExtendedError(&code, description, kDescriptionSize, providerName,
                                    kDescriptionSize) != ERROR_SUCCESS)
    return failure;
  // A provider that fills the whole buffer need not end it.
  description[kDescriptionSize - 1] = '\0';
  providerName[kDescriptionSize - 1] = '\0';
  failure.extended = ExtendedError{code, description, providerName, false};
  return failure;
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
  int emptyReads = 0;
  uint64_t entries = 0;
  while (open_ && proceed()) {
    if (emptyReads >= kMostEmptyReadsInARow || entries >= kMostEntries) {
      status = kEndlessLevel;
      failure_ = {kEndlessLevel, std::nullopt};
      break;
    }
    uint32_t count = kAsManyAsFit;
    uint32_t size = capacity_;
    status = provider_.EnumResource(handle_, &count, buffer_.get(), &size);
    if (status == ERROR_MORE_DATA && size > capacity_ && size <= largest_) {
      capacity_ = size;
      buffer_ = std::make_unique<unsigned char[]>(capacity_);
      status = ERROR_SUCCESS;
      ++emptyReads;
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
    emptyReads = delivered == 0 ? emptyReads + 1 : 0;
    entries += delivered;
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
