// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/NetworkBackend.h"
#include "search/WalkAhead.h"

// Sits between the search's walk and a backend that serves several calls at once. When a level
// is opened, it makes the calls that the walk will make next for that level's entries (as
// WalkAhead foresees them) on up to the backend's Concurrency() threads, nearest to the walk
// first, and hands each answer to the walk when the walk makes that call. The walk keeps its
// own order, its logs and its proofs; only the waiting overlaps.
//
// Only the walk's thread calls it. An answer serves one call: a call the walk makes twice goes
// to the backend twice, as it would without the prefetch, and a call that was not fetched ahead
// is made on the walk's thread, within the same bound of calls at once. Work ahead is bounded
// (calls, and entries read ahead), stops being taken once cancelled() holds (Stop, or the job
// given up), and ends with the object, which waits for the calls in flight. A level that the
// walk opens itself is read ahead only at the network's root. The lines for ERROR.log that a call
// leaves go with its answer, and reach the walk when it takes that answer: each in the place of
// the call that caused it, as if the walk had made every call itself.
class SearchPrefetch : public platform::NetworkBackend, private CallScheduler {
 public:
  // Calls ahead that are queued, running, or answered and not yet taken by the walk.
  static constexpr size_t kCallsAhead = 4096;
  // Entries read ahead from levels that the walk has not opened yet, in all and in one level.
  static constexpr size_t kEntriesAhead = 16384;
  static constexpr size_t kEntriesPerLevel = 4096;
  static constexpr int kMaxThreads = 64;

  // cancelled: no more work ahead is started (Stop, or the job given up). abandoned: the job is
  // given up, and calls ahead that are still running are ended through AbandonCalls.
  SearchPrefetch(platform::NetworkBackend& backend, WalkAhead::Rules rules,
                 std::function<bool()> cancelled, std::function<bool()> abandoned);
  ~SearchPrefetch() override;
  SearchPrefetch(const SearchPrefetch&) = delete;
  SearchPrefetch& operator=(const SearchPrefetch&) = delete;

  platform::CallStatus OpenEnum(const platform::NetEntry* parent,
                                std::unique_ptr<platform::EnumCursor>& cursor) override;
  platform::CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                   platform::ShareBatchNT& batch) override;
  platform::CallStatus ShareEnum9x(const std::string& server,
                                   platform::ShareBatch9x& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;
  // The survey's calls go to the backend at once, within the bound of calls at once; the
  // servers that BeginSurvey names are planned before it returns.
  std::vector<platform::NetEntry> BeginSurvey() override;
  platform::SourceSurvey SurveySources() override;
  void UseSurvey(platform::SourceSurvey survey) override;
  // The lines of the answers that the walk took since the last take, in the walk's order.
  std::vector<std::string> TakeNotices() override;

 private:
  struct Item;
  using Place = std::pair<WalkOrder, uint64_t>;

  void Schedule(WalkCall call, WalkOrder order,
                std::function<void(const WalkAnswer&)> then) override;
  // The walk's call: the answer fetched ahead, else the call made now; its lines go to the walk.
  WalkAnswer Answer(WalkCall call);
  WalkAnswer Obtain(WalkCall call);
  // The call itself, with up to readAhead reads of an opened level's cursor, and the lines it
  // left on this thread; no lock held.
  WalkAnswer Perform(const WalkCall& call, size_t readAhead);
  void Work();
  // A place among the calls at once for the walk's thread, before any further work ahead.
  void TakeSlotForWalk(std::unique_lock<std::mutex>& lock);
  // Waits until ready holds. Once the job is given up, it ends the calls in flight again and
  // again meanwhile: a call ahead that was waiting for the backend when the owner ended the calls
  // in flight starts after it, and must not run to its bound.
  void WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
  void GiveSlotBack();
  void KeepSurveyNotices();
  // How many entries the next level read ahead may hold; taken from the bound in all.
  size_t ReserveEntries();

  platform::NetworkBackend& backend_;
  const size_t slots_;
  std::function<bool()> cancelled_;
  std::function<bool()> abandoned_;
  WalkAhead ahead_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Every call ahead that the walk has not taken yet, by its key.
  std::multimap<std::string, std::shared_ptr<Item>> untaken_;
  // The calls not yet started, nearest to the walk first.
  std::map<Place, std::shared_ptr<Item>> queued_;
  uint64_t sequence_ = 0;
  size_t busy_ = 0;
  int walkWaitsForSlot_ = 0;
  size_t entriesAhead_ = 0;
  bool ending_ = false;
  std::vector<std::thread> workers_;
  // Only the walk's thread touches these.
  std::vector<std::string> walkNotices_;
};
