// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sim/SimulatedCursor.h"

#include "platform/Errors.h"

namespace platform::sim {

CallStatus FailureStatus(const InjectedFailure& failure, const EnumerationFaults& faults) {
  CallStatus status{failure.result, failure.lastError, std::nullopt};
  if (failure.lastError == ERROR_EXTENDED_ERROR) status.extended = faults.extended;
  return status;
}

CallStatus SimulatedCursor::EndOfBatch() {
  atBatchStart_ = true;
  inBatch_ = 0;
  return {kEndOfBatch, 0, std::nullopt};
}

CallStatus SimulatedCursor::Next(NetEntry& entry) {
  const EnumerationFaults& faults = parent_.faults;
  if (failed_) return FailureStatus(faults.readFailure, faults);
  if (faults.batchSize != 0 && inBatch_ == faults.batchSize) return EndOfBatch();
  if (faults.emptyBatchAfter && !emptyBatchGiven_ && delivered_ == *faults.emptyBatchAfter) {
    // The batch in progress ends first, so that the next one is delivered without entries.
    if (!atBatchStart_) return EndOfBatch();
    emptyBatchGiven_ = true;
    return EndOfBatch();
  }
  if (faults.readFailAfter && delivered_ == *faults.readFailAfter) {
    failed_ = true;
    return FailureStatus(faults.readFailure, faults);
  }
  const std::vector<size_t>& children = parent_.children;
  while (position_ < children.size() && model_->nodes[children[position_]].hidden) ++position_;
  if (position_ == children.size()) return {ERROR_NO_MORE_ITEMS, ERROR_NO_MORE_ITEMS, std::nullopt};
  entry = model_->nodes[children[position_++]].entry;
  ++delivered_;
  ++inBatch_;
  atBatchStart_ = false;
  return {ERROR_SUCCESS, 0, std::nullopt};
}

}  // namespace platform::sim
