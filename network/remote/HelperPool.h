// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/remote/HelperLauncher.h"

// A fixed number of helper slots that calls from several threads share: a call takes an idle
// helper, or the first slot when it needs the state that only that helper keeps, and gives it
// back when it is done. The calls about one server go to the slot that listed it (never the
// first, while there are others) as long as that slot is free, so that they reuse its connection
// and what its listing said about the server's shares; when that slot is busy another idle one
// serves the call instead of waiting. A slot whose helper ended gets a fresh one when it is next
// taken. A helper counts as the slot's from the moment it is started, before its hello, so that
// ending the calls in flight reaches a helper that is still starting. It does not make calls
// itself; it only hands helpers out, and knows nothing of what the calls ask.
namespace platform::remote {

enum class SlotChoice { Any, First };

class HelperPool {
 public:
  // laterArguments, when not empty, start the helpers of every slot but the first.
  HelperPool(HelperLauncher& launcher, size_t size, std::vector<std::string> laterArguments = {});
  // Ends every helper, a helper still starting ahead at once; no lease may be out.
  ~HelperPool();
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;

  // A helper held by one call; it goes back to its slot when the lease ends, or is dropped when
  // it can serve no further call.
  class Lease {
   public:
    Lease(HelperPool& pool, size_t slot, HelperProcess* helper, bool abandoned = false)
        : pool_(&pool), slot_(slot), helper_(helper), abandoned_(abandoned) {}
    Lease(Lease&& other) noexcept
        : pool_(other.pool_), slot_(other.slot_), helper_(other.helper_),
          abandoned_(other.abandoned_) {
      other.pool_ = nullptr;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (pool_ != nullptr) pool_->GiveBack(slot_);
    }
    // Null when no helper could be started, or the calls were abandoned.
    HelperProcess* Helper() const { return helper_; }
    // No helper because the calls were abandoned (Abandon), not because of a fault.
    bool Abandoned() const { return abandoned_; }

   private:
    HelperPool* pool_;
    size_t slot_;
    HelperProcess* helper_;
    bool abandoned_;
  };

  // Waits until a slot is free, and starts its helper if it has none; error says why not.
  // server (any case) names the server that the call is about, if any; listing: the call lists
  // that server's shares, so its later calls belong with this slot. After Abandon and until
  // Resume, the lease holds no helper and says it was abandoned, at once.
  Lease Take(SlotChoice choice, std::string& error, const std::string& server = {},
             bool listing = false);
  // Starts the first slot's helper in the background: the first call waits for it rather than
  // for a whole start-up.
  void StartAhead();
  // Ends the calls in flight at once (each returns Interrupted) and the helpers that are still
  // starting for a call; until Resume, no call is given a helper and none is started.
  void Abandon();
  void Resume();

  size_t Size() const { return slots_.size(); }
  // The helpers running now, for tests that end or freeze one.
  std::vector<pid_t> ProcessIds();

 private:
  struct Slot {
    std::unique_ptr<HelperProcess> helper;
    bool busy = false;
    // The helper has not said hello yet.
    bool starting = false;
  };

  void GiveBack(size_t slot);
  // The free slot for the call, or Size() when none is free. Under the lock.
  size_t FreeSlot(SlotChoice choice, const std::string& server) const;

  // Servers remembered at most; past it the routes start afresh.
  static constexpr size_t kServersRouted = 4096;

  HelperLauncher& launcher_;
  std::vector<std::string> laterArguments_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Slot> slots_;
  bool startingAhead_ = false;
  bool abandoned_ = false;
  bool ending_ = false;
  // The slot for each server, by its name folded to lower case.
  std::map<std::string, size_t> slotOfServer_;
};

}  // namespace platform::remote
