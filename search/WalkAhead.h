// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/NetworkBackend.h"

// One network call of the walk, as the prefetch makes it ahead of the walk and matches it with
// the call the walk makes later.
struct WalkCall {
  enum class Kind { Open, SharesNT, Shares9x, Find };
  Kind kind = Kind::Find;
  // Open: the parent as the walk passes it back (none for the network's root).
  std::optional<platform::NetEntry> parent;
  // SharesNT: the server and the resume handle.
  std::u16string wideServer;
  uint32_t resumeHandle = 0;
  // Shares9x: the server; Find: the pattern.
  std::string text;

  // Equal for two calls exactly when the backend is asked the same thing.
  std::string Key() const;
};

struct CursorRead {
  platform::CallStatus status;
  platform::NetEntry entry;
};

// The backend's answer to one call. Find answers in status.result; an Open that succeeded
// carries the reads of its cursor made so far and the cursor for the rest.
struct WalkAnswer {
  platform::CallStatus status;
  platform::ShareBatchNT sharesNT;
  platform::ShareBatch9x shares9x;
  std::vector<CursorRead> reads;
  std::unique_ptr<platform::EnumCursor> rest;
  // The lines for ERROR.log that the call left, for the walk once it takes the answer.
  std::vector<std::string> notices;
};

// Where the walk's place decides what runs first: orders compare element by element, and the
// walk meets the calls in the order of their keys.
using WalkOrder = std::vector<uint32_t>;

class CallScheduler {
 public:
  // Queues call to be made ahead of the walk; then runs with its answer, on whichever thread
  // made the call, before the walk can take the answer. Refused quietly when no more work ahead
  // is taken (the bound is reached, or the search stops).
  virtual void Schedule(WalkCall call, WalkOrder order,
                        std::function<void(const WalkAnswer&)> then) = 0;

 protected:
  ~CallScheduler() = default;
};

// Knows which calls the walk will make for the entries of a level, and in which order: the
// share listing of a server and the proofs of its share paths, the probe of a server whose
// listing proved nothing and of every share, the proof of what the probe finds, and the
// children of every container. A call that depends on an answer (the next batch of a listing,
// the probe after the proofs, the second folder after the first) is scheduled once that answer
// is in, so nothing is asked that the walk would not ask. It writes no log and proves nothing:
// the walk does both, with the answers.
class WalkAhead {
 public:
  struct Rules {
    int platformId = 0;
    // The check path that proves a location (the application's rule).
    std::function<std::string(const std::string&)> checkPath;
    // Levels at this depth are listed but not opened.
    int maxDepth = 0;
  };

  WalkAhead(CallScheduler& scheduler, Rules rules)
      : scheduler_(scheduler), rules_(std::move(rules)) {}

  // The reads of a level that the walk opens at depth, in the order it will meet them; level is
  // the order of that level's open. An entry already planned early is not planned again.
  void PlanLevel(const std::vector<CursorRead>& reads, int depth, const WalkOrder& level);

  // Servers that the backend named before the walk can reach their level (BeginSurvey): planned
  // now, and passed over once each when their level is read.
  void PlanEarly(const std::vector<platform::NetEntry>& servers);

 private:
  struct EntryPlan;
  using Plan = std::shared_ptr<EntryPlan>;

  void PlanEntry(const platform::NetEntry& entry, int depth, WalkOrder order);
  void Ask(const Plan& plan, WalkCall call, std::function<void(const WalkAnswer&)> then);
  void ListSharesNT(const Plan& plan, uint32_t resumeHandle, int calls);
  void ListShares9x(const Plan& plan);
  void Prove(const Plan& plan, const std::string& location, bool counts);
  void ProbeWhenListed(const Plan& plan);
  void Probe(const Plan& plan, size_t folder);

  // Whether the entry was planned early, and if so takes it off that list.
  bool TakeEarly(const platform::NetEntry& entry);

  CallScheduler& scheduler_;
  Rules rules_;
  std::mutex earlyMutex_;
  std::multiset<std::string> early_;
};
