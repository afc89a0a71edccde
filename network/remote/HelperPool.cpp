// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/HelperPool.h"

#include "base/AsciiCase.h"

namespace platform::remote {

HelperPool::HelperPool(HelperLauncher& launcher, size_t size, std::vector<std::string> laterArguments)
    : launcher_(launcher), laterArguments_(std::move(laterArguments)), slots_(size == 0 ? 1 : size) {}

HelperPool::~HelperPool() {
  std::unique_lock lock(mutex_);
  ending_ = true;
  // A helper that is still starting ahead would keep the program up to its hello's bound.
  if (slots_[0].starting && slots_[0].helper) slots_[0].helper->Interrupt();
  // The launcher's thread still holds this pool until the helper started ahead is in its slot.
  freed_.wait(lock, [&] { return !startingAhead_; });
  for (Slot& slot : slots_) slot.helper.reset();
}

size_t HelperPool::FreeSlot(SlotChoice choice, const std::string& server) const {
  if (choice == SlotChoice::First) return slots_[0].busy ? slots_.size() : size_t{0};
  if (!server.empty()) {
    const auto routed = slotOfServer_.find(server);
    // A slot whose helper ended has lost what it knew of the server: any running one will do.
    if (routed != slotOfServer_.end() && !slots_[routed->second].busy &&
        slots_[routed->second].helper)
      return routed->second;
  }
  // A slot with a running helper first: starting one costs the helper's start-up. The first
  // slot only when no other is free, even at the price of a start-up: the calls that need it
  // cannot go elsewhere, and the survey that follows the search's first call would wait behind
  // a server's.
  size_t empty = slots_.size();
  for (size_t index = slots_.size(); index-- > 1;) {
    if (slots_[index].busy) continue;
    if (slots_[index].helper) return index;
    if (empty == slots_.size()) empty = index;
  }
  if (empty < slots_.size()) return empty;
  return slots_[0].busy ? slots_.size() : 0;
}

HelperPool::Lease HelperPool::Take(SlotChoice choice, std::string& error,
                                   const std::string& server, bool listing) {
  const std::string folded = AsciiLower(server);
  size_t chosen = 0;
  bool needsHelper = false;
  {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] {
      return abandoned_ || (chosen = FreeSlot(choice, folded)) < slots_.size();
    });
    if (abandoned_) return Lease(*this, slots_.size(), nullptr, true);
    slots_[chosen].busy = true;
    needsHelper = !slots_[chosen].helper;
    // The first slot is never a server's own: the calls that need it would wait behind that
    // server's.
    if (!folded.empty() && choice == SlotChoice::Any && (chosen != 0 || slots_.size() == 1)) {
      if (slotOfServer_.size() >= kServersRouted && slotOfServer_.count(folded) == 0)
        slotOfServer_.clear();
      // The listing's slot holds what the listing said; otherwise the first slot that served the
      // server keeps it.
      if (listing) slotOfServer_[folded] = chosen;
      else slotOfServer_.emplace(folded, chosen);
    }
  }
  if (!needsHelper) return Lease(*this, chosen, slots_[chosen].helper.get());
  // Started and greeted outside the lock: the other slots stay free to take meanwhile.
  std::unique_ptr<HelperProcess> started =
      launcher_.Spawn(error, chosen != 0 && !laterArguments_.empty() ? &laterArguments_ : nullptr);
  HelperProcess* helper = started.get();
  {
    std::lock_guard lock(mutex_);
    // Abandoned while the helper was being started: it ends here, unasked.
    if (abandoned_) return Lease(*this, chosen, nullptr, true);
    if (helper == nullptr) return Lease(*this, chosen, nullptr);
    slots_[chosen].helper = std::move(started);
    slots_[chosen].starting = true;
  }
  const bool greeted = helper->AwaitHello(launcher_.Command().helloBound, error);
  std::lock_guard lock(mutex_);
  slots_[chosen].starting = false;
  // A helper that said no hello is dropped when the lease goes back.
  if (!greeted) return Lease(*this, chosen, nullptr, helper->Interrupted());
  return Lease(*this, chosen, helper);
}

void HelperPool::StartAhead() {
  {
    std::lock_guard lock(mutex_);
    if (slots_[0].busy || slots_[0].helper) return;
    slots_[0].busy = true;
    startingAhead_ = true;
  }
  launcher_.SpawnThen([this](std::unique_ptr<HelperProcess> started, std::string) {
    HelperProcess* helper = started.get();
    {
      std::lock_guard lock(mutex_);
      slots_[0].helper = std::move(started);
      slots_[0].starting = helper != nullptr;
      if (helper != nullptr && ending_) helper->Interrupt();
    }
    std::string error;
    if (helper != nullptr) helper->AwaitHello(launcher_.Command().helloBound, error);
    std::lock_guard lock(mutex_);
    // A helper that could not start leaves the slot empty: the first call tries again and
    // reports why.
    if (slots_[0].helper && !slots_[0].helper->Usable()) slots_[0].helper.reset();
    slots_[0].starting = false;
    slots_[0].busy = false;
    startingAhead_ = false;
    // Under the lock: the destructor that waits for this may end the pool as soon as it has it.
    freed_.notify_all();
  });
}

void HelperPool::GiveBack(size_t slot) {
  // A lease abandoned before it was given a slot holds none.
  if (slot >= slots_.size()) return;
  {
    std::lock_guard lock(mutex_);
    Slot& given = slots_[slot];
    given.busy = false;
    if (given.helper && !given.helper->Usable()) given.helper.reset();
  }
  freed_.notify_all();
}

void HelperPool::Abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    // A slot starting ahead is nobody's call: the first call will wait for that helper.
    for (size_t index = 0; index < slots_.size(); ++index) {
      Slot& slot = slots_[index];
      if (slot.busy && slot.helper && !(index == 0 && startingAhead_)) slot.helper->Interrupt();
    }
  }
  // The calls waiting for a free slot give up too.
  freed_.notify_all();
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
