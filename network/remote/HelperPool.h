// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/remote/HelperLauncher.h"

// A fixed number of helper slots that calls from several threads share. Each thread is bound to
// one slot at its first call and keeps it: its calls reach one helper, one at a time and in the
// order it makes them, so that a thread that works on one server has one helper and one set of
// connections for it. Threads are spread over the slots, the fewest on each; the first slot
// belongs to the calls that need the state that only its helper keeps (the survey) and to the
// thread that makes them, and takes another thread only when every slot has one. A thread whose
// slot is busy waits for it rather than going elsewhere. A slot whose
// helper ended gets a fresh one when it is next taken. Helpers can be started ahead, all at once:
// each is greeted by the first call that takes its slot. A helper counts as the slot's from the
// moment it is started, before its hello, so that ending the calls in flight reaches a helper
// that is still starting for a call. It does not make calls itself; it only hands helpers out,
// and knows nothing of what the calls ask.
namespace platform::remote {

enum class SlotChoice {
  // The calling thread's own slot.
  Thread,
  // The first slot, which the calling thread takes as its own if it has none yet.
  First,
};

class HelperPool {
 public:
  // laterArguments, when not empty, start the helpers of every slot but the first.
  HelperPool(HelperLauncher& launcher, size_t size, std::vector<std::string> laterArguments = {});
  // Ends every helper, those still starting ahead at once; no lease may be out.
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

  // Waits until the slot is free, and starts or greets its helper if need be; error says why
  // not. After Abandon and until Resume, the lease holds no helper and says it was abandoned, at
  // once.
  Lease Take(SlotChoice choice, std::string& error);
  // Starts the helpers of the first `count` slots that have none, all at once and in the
  // background: a call that takes such a slot waits for that helper's hello rather than for a
  // whole start-up.
  void StartAhead(size_t count);
  // Ends the calls in flight at once (each returns Interrupted) and the helpers that are still
  // starting, for a call or ahead; until Resume, no call is given a helper and none is started.
  void Abandon();
  void Resume();
  // The threads bound so far are done (a new search begins): threads are bound afresh, so that
  // a new thread that happens to get the id of an old one is not crowded onto that one's slot.
  void ForgetThreads();

  size_t Size() const { return slots_.size(); }
  // The helpers running now, for tests that end or freeze one.
  std::vector<pid_t> ProcessIds();

 private:
  struct Slot {
    std::unique_ptr<HelperProcess> helper;
    bool busy = false;
    // The helper has said hello.
    bool greeted = false;
    // Being started ahead: the slot waits for it.
    bool spawning = false;
    // Threads bound to the slot.
    size_t threads = 0;
  };

  void GiveBack(size_t slot);
  // The calling thread's slot, bound now if it has none. Under the lock.
  size_t SlotOf(SlotChoice choice);
  void ForgetThreadsLocked();
  std::unique_ptr<HelperProcess> Spawn(size_t slot, std::string& error);

  // Threads remembered at most; past it the bindings start afresh.
  static constexpr size_t kThreadsBound = 4096;

  HelperLauncher& launcher_;
  std::vector<std::string> laterArguments_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  // Starts ahead that the launcher has not finished.
  size_t spawningAhead_ = 0;
  bool abandoned_ = false;
  bool ending_ = false;
  std::map<std::thread::id, size_t> slotOfThread_;
};

}  // namespace platform::remote
