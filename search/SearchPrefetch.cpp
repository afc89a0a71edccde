// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/SearchPrefetch.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/Errors.h"

namespace {

// A level opened ahead: the reads made then, in their order, then the cursor itself.
class ReplayCursor : public platform::EnumCursor {
 public:
  ReplayCursor(std::vector<CursorRead> reads, std::unique_ptr<platform::EnumCursor> rest)
      : reads_(std::move(reads)), rest_(std::move(rest)) {}

  // Hands back the stored reads one by one, failures and batch ends included, so the walk sees the
  // sequence a live cursor would have given. Each stored entry is moved out, which is fine because
  // next_ does not go back. A read without success leaves the caller's entry untouched.
  platform::CallStatus Next(platform::NetEntry& entry) override {
    if (next_ < reads_.size()) {
      CursorRead& read = reads_[next_++];
      if (read.status.result == platform::ERROR_SUCCESS) entry = std::move(read.entry);
      return read.status;
    }
    if (!rest_) return {platform::ERROR_NO_MORE_ITEMS, platform::ERROR_NO_MORE_ITEMS, std::nullopt};
    return rest_->Next(entry);
  }

 private:
  std::vector<CursorRead> reads_;
  size_t next_ = 0;
  std::unique_ptr<platform::EnumCursor> rest_;
};

}  // namespace

// Shared by untaken_ and queued_, and held by the worker or the walk while in use, so removal from
// either container does not end it. State and answer change under mutex_; the call itself runs
// without it.
struct SearchPrefetch::Item {
  // The order counts: Answer compares states with > to prefer the call that is furthest along.
  enum class State { Queued, Running, Answered };
  WalkCall call;
  std::string key;
  Place place;
  std::function<void(const WalkAnswer&)> then;
  State state = State::Queued;
  WalkAnswer answer;
  // Entries of the answer counted in entriesAhead_ until the walk takes it.
  size_t entries = 0;
};

SearchPrefetch::SearchPrefetch(platform::NetworkBackend& backend, WalkAhead::Rules rules,
                               std::function<bool()> cancelled, std::function<bool()> abandoned)
    : backend_(backend),
      slots_(static_cast<size_t>(std::clamp(backend.Concurrency(), 1, kMaxThreads))),
      cancelled_(std::move(cancelled)),
      abandoned_(std::move(abandoned)),
      ahead_(*this, std::move(rules)) {
  // There are as many workers as slots, and the walk's thread competes for the same slots. The
  // clamp turns a Concurrency() of 0 into 1 and one of 100 into 64.
  for (size_t index = 0; index < slots_; ++index) {
    try {
      workers_.emplace_back(&SearchPrefetch::Work, this);
    } catch (const std::system_error&) {
      // Fewer threads only fetch less ahead; the walk makes the rest of its calls itself.
      break;
    }
  }
}

// Calls still queued are dropped and running ones are waited for. The lock is released before the
// joins because each worker needs mutex_ to see ending_ and leave.
SearchPrefetch::~SearchPrefetch() {
  {
    std::unique_lock lock(mutex_);
    ending_ = true;
    changed_.notify_all();
    // Only the workers' calls are left: the walk, which ends this, makes none now.
    WaitUntil(lock, [&] { return busy_ == 0; });
  }
  for (std::thread& worker : workers_) worker.join();
}

void SearchPrefetch::WaitUntil(std::unique_lock<std::mutex>& lock,
                               const std::function<bool()>& ready) {
  constexpr auto kRecheck = std::chrono::milliseconds(50);
  // Giving up the job does not notify changed_, so the 50 ms timeout is what gets it noticed. A
  // ready condition that already holds returns without waiting.
  while (!changed_.wait_for(lock, kRecheck, ready)) {
    if (!abandoned_()) continue;
    // A worker whose call has been ended needs mutex_ to store its answer, so the lock must not be
    // held across AbandonCalls.
    lock.unlock();
    backend_.AbandonCalls();
    lock.lock();
  }
}

// Runs on the walk's thread and on workers, through the planning callbacks, and takes mutex_
// itself, so callers must not hold it. A refused call is simply not fetched ahead; the walk makes
// it when it gets there.
void SearchPrefetch::Schedule(WalkCall call, WalkOrder order,
                              std::function<void(const WalkAnswer&)> then) {
  {
    std::lock_guard lock(mutex_);
    if (ending_ || untaken_.size() >= kCallsAhead || cancelled_()) return;
    auto item = std::make_shared<Item>();
    item->key = call.Key();
    item->call = std::move(call);
    // The sequence number keeps places unique when two calls have equal orders. Without it, the
    // second emplace into queued_ would be ignored and its item would stay Queued with no worker
    // to start it.
    item->place = {std::move(order), sequence_++};
    item->then = std::move(then);
    untaken_.emplace(item->key, item);
    queued_.emplace(item->place, item);
  }
  changed_.notify_all();
}

// Needs mutex_ held. With 14000 entries counted, 2384 are left and all are reserved; with none
// counted, the limit per level gives 4096. At the full 16384 the result is 0, and the level is
// opened without reading it.
size_t SearchPrefetch::ReserveEntries() {
  const size_t left = kEntriesAhead - std::min(entriesAhead_, kEntriesAhead);
  const size_t reserved = std::min(left, kEntriesPerLevel);
  entriesAhead_ += reserved;
  return reserved;
}

void SearchPrefetch::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Workers hold back while the walk waits for a slot, even if one is free, so work ahead does
    // not delay the walk's own call.
    changed_.wait(lock, [&] {
      return ending_ || (!queued_.empty() && busy_ < slots_ && walkWaitsForSlot_ == 0);
    });
    if (ending_) return;
    if (cancelled_()) {
      // What was queued stays findable: the walk then makes those calls itself.
      queued_.clear();
      continue;
    }
    std::shared_ptr<Item> item = queued_.begin()->second;
    queued_.erase(queued_.begin());
    item->state = Item::State::Running;
    ++busy_;
    // Reserved before the lock is released, so that levels opened at the same time cannot exceed
    // the total together.
    const size_t reserved = item->call.kind == WalkCall::Kind::Open ? ReserveEntries() : 0;
    lock.unlock();

    WalkAnswer answer = Perform(item->call, reserved);
    // Before the answer can be taken: the plan reads what the walk will consume.
    if (item->then) item->then(answer);

    lock.lock();
    --busy_;
    item->entries = answer.reads.size();
    // Gives back the unused part: 4096 reserved and 10 reads stored returns 4086. The remaining 10
    // stay counted until Answer takes the item.
    entriesAhead_ -= reserved - item->entries;
    item->answer = std::move(answer);
    item->state = Item::State::Answered;
    // Workers, the walk and the destructor wait on this one condition variable for different
    // things, so waking a single thread could pick one that cannot go on.
    changed_.notify_all();
  }
}

WalkAnswer SearchPrefetch::Perform(const WalkCall& call, size_t readAhead) {
  WalkAnswer answer;
  switch (call.kind) {
    case WalkCall::Kind::Open: {
      std::unique_ptr<platform::EnumCursor> cursor;
      answer.status = backend_.OpenEnum(call.parent ? &*call.parent : nullptr, cursor);
      if (answer.status.result == platform::ERROR_SUCCESS && cursor) {
        while (answer.reads.size() < readAhead) {
          CursorRead read;
          read.status = cursor->Next(read.entry);
          const uint32_t result = read.status.result;
          answer.reads.push_back(std::move(read));
          if (result != platform::ERROR_SUCCESS && result != platform::kEndOfBatch) break;
        }
      }
      answer.rest = std::move(cursor);
      break;
    }
    case WalkCall::Kind::SharesNT:
      answer.status = backend_.ShareEnumNT(call.wideServer, call.resumeHandle, answer.sharesNT);
      break;
    case WalkCall::Kind::Shares9x:
      answer.status = backend_.ShareEnum9x(call.text, answer.shares9x);
      break;
    case WalkCall::Kind::Find:
      answer.status.result = backend_.FindFirst(call.text);
      break;
  }
  // This thread makes one call at a time: what the backend holds for it now is this call's.
  answer.notices = backend_.TakeNotices();
  return answer;
}

WalkAnswer SearchPrefetch::Answer(WalkCall call) {
  WalkAnswer answer = Obtain(std::move(call));
  for (std::string& notice : answer.notices) walkNotices_.push_back(std::move(notice));
  answer.notices.clear();
  return answer;
}

std::vector<std::string> SearchPrefetch::TakeNotices() {
  std::vector<std::string> taken;
  taken.swap(walkNotices_);
  return taken;
}

WalkAnswer SearchPrefetch::Obtain(WalkCall call) {
  const std::string key = call.Key();
  std::unique_lock lock(mutex_);
  // An answer that is in beats one on its way, and that beats one not started.
  auto [first, last] = untaken_.equal_range(key);
  auto chosen = untaken_.end();
  for (auto it = first; it != last; ++it)
    if (chosen == untaken_.end() || it->second->state > chosen->second->state) chosen = it;
  std::shared_ptr<Item> item;
  if (chosen != untaken_.end()) {
    item = chosen->second;
    untaken_.erase(chosen);
    if (item->state != Item::State::Queued) {
      WaitUntil(lock, [&] { return item->state == Item::State::Answered; });
      entriesAhead_ -= item->entries;
      return std::move(item->answer);
    }
    queued_.erase(item->place);
  }

  // Not fetched ahead, or not started yet: made here.
  TakeSlotForWalk(lock);
  lock.unlock();
  const bool isRoot = call.kind == WalkCall::Kind::Open && !call.parent;
  const size_t readAhead = item || isRoot ? kEntriesPerLevel : 0;
  WalkAnswer answer = Perform(call, readAhead);
  if (item && item->then) item->then(answer);
  if (isRoot && answer.status.result == platform::ERROR_SUCCESS)
    ahead_.PlanLevel(answer.reads, 0, {});
  GiveSlotBack();
  return answer;
}

// Enters and returns with the lock held. The slot is counted under the same hold that saw it free,
// so no worker can take it in between.
void SearchPrefetch::TakeSlotForWalk(std::unique_lock<std::mutex>& lock) {
  ++walkWaitsForSlot_;
  WaitUntil(lock, [&] { return busy_ < slots_; });
  --walkWaitsForSlot_;
  ++busy_;
}

void SearchPrefetch::GiveSlotBack() {
  {
    std::lock_guard lock(mutex_);
    --busy_;
  }
  changed_.notify_all();
}

std::vector<platform::NetEntry> SearchPrefetch::BeginSurvey() {
  {
    std::unique_lock lock(mutex_);
    TakeSlotForWalk(lock);
  }
  std::vector<platform::NetEntry> servers = backend_.BeginSurvey();
  KeepSurveyNotices();
  GiveSlotBack();
  ahead_.PlanEarly(servers);
  return servers;
}

platform::SourceSurvey SearchPrefetch::SurveySources() {
  {
    std::unique_lock lock(mutex_);
    TakeSlotForWalk(lock);
  }
  platform::SourceSurvey survey = backend_.SurveySources();
  KeepSurveyNotices();
  GiveSlotBack();
  return survey;
}

void SearchPrefetch::UseSurvey(platform::SourceSurvey survey) {
  // Keeps no connection and asks nothing: it needs no place among the calls.
  backend_.UseSurvey(std::move(survey));
  KeepSurveyNotices();
}

void SearchPrefetch::KeepSurveyNotices() {
  // The survey's calls are the walk's own, made on its thread before any of its answers.
  for (std::string& notice : backend_.TakeNotices()) walkNotices_.push_back(std::move(notice));
}

platform::CallStatus SearchPrefetch::OpenEnum(const platform::NetEntry* parent,
                                              std::unique_ptr<platform::EnumCursor>& cursor) {
  WalkCall call;
  call.kind = WalkCall::Kind::Open;
  // An absent parent stays empty in the call, which is how Answer recognises the root.
  if (parent != nullptr) call.parent = *parent;
  WalkAnswer answer = Answer(std::move(call));
  // Without stored reads the live cursor is handed over directly; a failed open passes on whatever
  // cursor the backend left, along with its status.
  if (answer.reads.empty())
    cursor = std::move(answer.rest);
  else
    cursor = std::make_unique<ReplayCursor>(std::move(answer.reads), std::move(answer.rest));
  return answer.status;
}

platform::CallStatus SearchPrefetch::ShareEnumNT(const std::u16string& server,
                                                 uint32_t resumeHandle,
                                                 platform::ShareBatchNT& batch) {
  WalkCall call;
  call.kind = WalkCall::Kind::SharesNT;
  call.wideServer = server;
  call.resumeHandle = resumeHandle;
  WalkAnswer answer = Answer(std::move(call));
  // The caller's batch is replaced whatever the status, so its earlier contents do not survive a
  // failed call.
  batch = std::move(answer.sharesNT);
  return answer.status;
}

platform::CallStatus SearchPrefetch::ShareEnum9x(const std::string& server,
                                                 platform::ShareBatch9x& batch) {
  WalkCall call;
  call.kind = WalkCall::Kind::Shares9x;
  call.text = server;
  WalkAnswer answer = Answer(std::move(call));
  batch = std::move(answer.shares9x);
  return answer.status;
}

uint32_t SearchPrefetch::FindFirst(const std::string& uncPattern) {
  WalkCall call;
  call.kind = WalkCall::Kind::Find;
  call.text = uncPattern;
  return Answer(std::move(call)).status.result;
}
