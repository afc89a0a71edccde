// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Errors.h"
#include "platform/NetworkBackend.h"
#include "system/NetworkProvider.h"

namespace platform {

// What a failing call of the network-provider service left on its thread: the thread's last
// error and, when that says there is one, the provider's own extended error (none when the
// provider's error query fails too).
struct ProviderFailure {
  uint32_t lastError = 0;
  std::optional<ExtendedError> extended;
};

// Must run on the failing call's thread before any other provider call: the provider keeps
// both per thread, and the next call replaces them.
ProviderFailure ReadProviderFailure(NetworkProvider& provider);

// The same reading for a caller that holds the failing call's status itself (a reader of the
// backend's entries): the extended error counts only when the last error says there is one, and
// not when the provider's error query fails.
ProviderFailure FailureOf(const CallStatus& status);

// How long a level may go on before it is taken for a provider that never ends: reads in a row
// that deliver nothing (a provider stuck answering empty batches), or more entries than any level
// of a network has. Only what no network holds is cut; the level then fails with kError (as its
// last error too).
class LevelBound {
 public:
  static constexpr uint32_t kError = ERROR_UNEXP_NET_ERR;

  // Asked before each read.
  bool Exceeded() const;
  // After each read, with how many entries it delivered.
  void Count(uint64_t delivered);
  // What the level fails with once Exceeded() says so.
  static CallStatus Failure() { return {kError, kError, std::nullopt}; }

 private:
  int emptyReadsInARow_ = 0;
  uint64_t entries_ = 0;
};

// One level of the network tree, read batch by batch: open, every entry of every batch, close.
// The level owns its batch buffer, so a caller that opens a nested level while an entry of
// this one is still in use never has that entry's strings overwritten. A batch whose first
// entry does not fit makes the buffer grow up to the largest size given, and past that ends the
// level with ERROR_MORE_DATA. It neither caches nor retries a failed call.
class NetworkLevel {
 public:
  NetworkLevel(NetworkProvider& provider, uint32_t batchBytes, uint32_t largestBatchBytes);
  ~NetworkLevel();
  NetworkLevel(const NetworkLevel&) = delete;
  NetworkLevel& operator=(const NetworkLevel&) = delete;

  // The children of parent (of the network's root without one). ERROR_SUCCESS, or the code
  // with which opening failed; Failure() then says what that call left.
  uint32_t Open(const NetResource* parent);

  // Hands every entry to `each`, batch by batch, while `proceed` (asked before each batch and
  // each entry) allows, until the provider says the level is done. An entry and its strings stay
  // valid until `each` returns. The result is ERROR_SUCCESS when the level was read to its end
  // or `proceed` stopped it, else the code of the read that failed, with Failure() telling what
  // it left; LevelBound's error when the provider went on as no level can. Closes the level in
  // every case.
  uint32_t ReadEntries(const std::function<bool()>& proceed,
                       const std::function<void(const NetResource&)>& each);

  const ProviderFailure& Failure() const { return failure_; }

 private:
  void Close();

  NetworkProvider& provider_;
  uint32_t capacity_;
  uint32_t largest_;
  std::unique_ptr<unsigned char[]> buffer_;
  EnumHandle handle_ = nullptr;
  bool open_ = false;
  ProviderFailure failure_;
};

}  // namespace platform
