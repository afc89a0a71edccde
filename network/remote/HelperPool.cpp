// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/HelperPool.h"

namespace platform::remote {

HelperPool::HelperPool(HelperLauncher& launcher, size_t size, std::vector<std::string> laterArguments)
    : launcher_(launcher), laterArguments_(std::move(laterArguments)), slots_(size == 0 ? 1 : size) {}

HelperPool::~HelperPool() {
  std::unique_lock lock(mutex_);
  ending_ = true;
  // The launcher's thread still holds this pool until each helper started ahead is placed.
  changed_.wait(lock, [&] { return spawningAhead_ == 0; });
  for (Slot& slot : slots_) slot.helper.reset();
}

size_t HelperPool::SlotOf(SlotChoice choice) {
  const std::thread::id thread = std::this_thread::get_id();
  const auto bound = slotOfThread_.find(thread);
  if (bound != slotOfThread_.end() && choice == SlotChoice::Thread) return bound->second;
  if (bound != slotOfThread_.end()) return 0;
  // The slot with the fewest threads, the first slot last: its thread (the survey's) is the
  // first to call, so the first slot takes another thread only when every slot has one.
  size_t chosen = 0;
  if (choice == SlotChoice::Thread && slots_.size() > 1) {
    chosen = 1;
    for (size_t index = 2; index < slots_.size(); ++index)
      if (slots_[index].threads < slots_[chosen].threads) chosen = index;
    if (slots_[0].threads < slots_[chosen].threads) chosen = 0;
  }
  if (slotOfThread_.size() >= kThreadsBound) ForgetThreadsLocked();
  slotOfThread_.emplace(thread, chosen);
  ++slots_[chosen].threads;
  return chosen;
}

void HelperPool::ForgetThreadsLocked() {
  slotOfThread_.clear();
  for (Slot& slot : slots_) slot.threads = 0;
}

void HelperPool::ForgetThreads() {
  std::lock_guard lock(mutex_);
  ForgetThreadsLocked();
}

std::unique_ptr<HelperProcess> HelperPool::Spawn(size_t slot, std::string& error) {
  return launcher_.Spawn(error, slot != 0 && !laterArguments_.empty() ? &laterArguments_ : nullptr);
}

HelperPool::Lease HelperPool::Take(SlotChoice choice, std::string& error) {
  size_t chosen = 0;
  HelperProcess* helper = nullptr;
  bool greeted = false;
  {
    std::unique_lock lock(mutex_);
    chosen = SlotOf(choice);
    changed_.wait(lock, [&] {
      return abandoned_ || (!slots_[chosen].busy && !slots_[chosen].spawning);
    });
    if (abandoned_) return Lease(*this, slots_.size(), nullptr, true);
    slots_[chosen].busy = true;
    helper = slots_[chosen].helper.get();
    greeted = slots_[chosen].greeted;
  }
  if (helper == nullptr) {
    // Started outside the lock: the other slots stay free to take meanwhile.
    std::unique_ptr<HelperProcess> started = Spawn(chosen, error);
    helper = started.get();
    std::lock_guard lock(mutex_);
    // Abandoned while the helper was being started: it ends here, unasked.
    if (abandoned_) return Lease(*this, chosen, nullptr, true);
    if (helper == nullptr) return Lease(*this, chosen, nullptr);
    slots_[chosen].helper = std::move(started);
    slots_[chosen].greeted = false;
  }
  if (!greeted) {
    const bool said = helper->AwaitHello(launcher_.Command().helloBound, error);
    std::lock_guard lock(mutex_);
    // A helper that said no hello is dropped when the lease goes back.
    if (!said) return Lease(*this, chosen, nullptr, helper->Interrupted());
    slots_[chosen].greeted = true;
  }
  return Lease(*this, chosen, helper);
}

void HelperPool::StartAhead(size_t count) {
  std::vector<size_t> starting;
  {
    std::lock_guard lock(mutex_);
    if (abandoned_ || ending_) return;
    for (size_t index = 0; index < std::min(count, slots_.size()); ++index) {
      Slot& slot = slots_[index];
      if (slot.helper || slot.busy || slot.spawning) continue;
      slot.spawning = true;
      starting.push_back(index);
    }
    spawningAhead_ += starting.size();
  }
  // One after another on the launcher's thread, each in a millisecond or two; their start-ups
  // then run side by side.
  for (size_t index : starting) {
    launcher_.SpawnThen(index != 0 && !laterArguments_.empty() ? &laterArguments_ : nullptr,
                        [this] {
                          std::lock_guard lock(mutex_);
                          return !abandoned_ && !ending_;
                        },
                        [this, index](std::unique_ptr<HelperProcess> started, std::string) {
                          {
                            std::lock_guard lock(mutex_);
                            if (started && !ending_ && !abandoned_) {
                              slots_[index].helper = std::move(started);
                              slots_[index].greeted = false;
                            }
                          }
                          // Nobody's call now: it ends and is reaped before the start counts
                          // as done.
                          started.reset();
                          std::lock_guard lock(mutex_);
                          slots_[index].spawning = false;
                          --spawningAhead_;
                          // Under the lock: the destructor that waits for this may end the pool
                          // as soon as it has it.
                          changed_.notify_all();
                        });
  }
}

void HelperPool::GiveBack(size_t slot) {
  // A lease abandoned before it was given a slot holds none.
  if (slot >= slots_.size()) return;
  std::unique_ptr<HelperProcess> ended;
  {
    std::lock_guard lock(mutex_);
    Slot& given = slots_[slot];
    given.busy = false;
    if (given.helper && !given.helper->Usable()) {
      ended = std::move(given.helper);
      given.greeted = false;
    }
  }
  changed_.notify_all();
}

void HelperPool::Abandon() {
  std::vector<std::unique_ptr<HelperProcess>> unasked;
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    for (Slot& slot : slots_) {
      if (slot.busy && slot.helper) slot.helper->Interrupt();
      // Started ahead for calls that will not come now: it would keep starting past the owner.
      if (!slot.busy && slot.helper && !slot.greeted) unasked.push_back(std::move(slot.helper));
    }
  }
  // Ended and reaped outside the lock.
  unasked.clear();
  // A start ahead that the launcher is making ends too, before the owner goes on: no helper of
  // these calls outlives the abandon.
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return spawningAhead_ == 0; });
  }
  // The calls waiting for their slot give up too.
  changed_.notify_all();
}

void HelperPool::Resume() {
  std::lock_guard lock(mutex_);
  abandoned_ = false;
}

std::vector<pid_t> HelperPool::ProcessIds() {
  std::vector<pid_t> running;
  std::lock_guard lock(mutex_);
  for (const Slot& slot : slots_)
    if (slot.helper && slot.helper->Usable()) running.push_back(slot.helper->ProcessId());
  return running;
}

}  // namespace platform::remote
