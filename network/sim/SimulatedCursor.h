// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <memory>

#include "platform/NetworkBackend.h"
#include "network/sim/NetworkModel.h"

// Reads the children of one simulated entry one at a time, with that entry's faults of
// enumeration: batch ends, an empty batch, and a read that fails after some entries. Hidden
// shares are skipped. Used by one thread at a time, as an enumeration handle is.
namespace platform::sim {

class SimulatedCursor : public EnumCursor {
 public:
  SimulatedCursor(std::shared_ptr<const NetworkModel> model, const Node& parent)
      : model_(std::move(model)), parent_(parent) {}

  CallStatus Next(NetEntry& entry) override;

 private:
  CallStatus EndOfBatch();

  // Keeps the tree alive for as long as the caller keeps the enumeration open.
  std::shared_ptr<const NetworkModel> model_;
  const Node& parent_;
  size_t position_ = 0;
  uint32_t delivered_ = 0;
  uint32_t inBatch_ = 0;
  // True at the start and after each batch end, so that an injected empty batch is empty.
  bool atBatchStart_ = true;
  bool emptyBatchGiven_ = false;
  bool failed_ = false;
};

// The status of a failing call, with the entry's extended error when the last error asks for it.
CallStatus FailureStatus(const InjectedFailure& failure, const EnumerationFaults& faults);

}  // namespace platform::sim
