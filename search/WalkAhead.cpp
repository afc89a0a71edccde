// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/WalkAhead.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Errors.h"
#include "system/FileFind.h"
#include "system/ShareService.h"
#include "base/TextConversion.h"
#include "platform/UncPath.h"
#include "search/NetSearchJob.h"
#include "search/WalkNames.h"

namespace {

// A server that answers "more data" without end is followed this far ahead; the walk goes on.
constexpr int kListingCallsAhead = 256;

// The walk reads every name out of a record of the platform's layout, NUL-terminated.
std::string CutAtNul(const std::string& text) { return std::string(text.c_str()); }

// An entry as it comes back from the walk's batch buffer when it is opened as a parent.
platform::NetEntry PassedBack(platform::NetEntry entry) {
  for (std::string* text :
       {&entry.localName, &entry.remoteName, &entry.comment, &entry.provider, &entry.backendKey})
    *text = CutAtNul(*text);
  return entry;
}

std::string NtShareName(const std::u16string& name) {
  return platform::NarrowFromWide(std::u16string(name.c_str()));
}

// The 95-line record holds 13 bytes of the name, NUL-terminated when shorter.
std::string Share9xName(const std::string& name) {
  const size_t field = sizeof(platform::ShareInfo50{}.netname);
  return std::string(name.data(), strnlen(name.data(), std::min(name.size(), field)));
}

// The key by which an entry planned early is known again in its level: its open's.
std::string EntryKey(const platform::NetEntry& entry) {
  WalkCall open;
  open.kind = WalkCall::Kind::Open;
  open.parent = PassedBack(entry);
  return open.Key();
}

void AppendCounted(std::string& key, const std::string& text) {
  key += std::to_string(text.size());
  key += ':';
  key += text;
}

}  // namespace

std::string WalkCall::Key() const {
  std::string key;
  switch (kind) {
    case Kind::Open:
      key = "open ";
      if (!parent) return key + "root";
      for (uint32_t number : {parent->scope, parent->type, parent->displayType, parent->usage})
        key += std::to_string(number) + ' ';
      for (const std::string* field : {&parent->localName, &parent->remoteName, &parent->comment,
                                       &parent->provider, &parent->backendKey})
        AppendCounted(key, *field);
      return key;
    case Kind::SharesNT:
      key = "nt " + std::to_string(resumeHandle) + ' ';
      AppendCounted(key, platform::NarrowFromWide(wideServer));
      // The narrow form folds lone surrogates; the units themselves keep two servers apart.
      for (char16_t unit : wideServer) key += std::to_string(unit) + ',';
      return key;
    case Kind::Shares9x:
      return "9x " + text;
    case Kind::Find:
      return "find " + text;
  }
  return key;
}

struct WalkAhead::EntryPlan {
  std::string name;
  WalkOrder order;
  std::mutex mutex;
  uint32_t nextStep = 0;
  // The listing's proofs that have not been answered yet.
  int proofsOpen = 0;
  bool listed = false;
  bool proven = false;
  bool complete = true;
  // A proof that goes to the host, or a listing followed no further: what the walk does next
  // cannot be told, so nothing more is asked for this entry.
  bool undecided = false;
  bool probed = false;
};

void WalkAhead::Ask(const Plan& plan, WalkCall call, std::function<void(const WalkAnswer&)> then) {
  WalkOrder order = plan->order;
  {
    std::lock_guard lock(plan->mutex);
    order.push_back(0);
    order.push_back(plan->nextStep++);
  }
  scheduler_.Schedule(std::move(call), std::move(order), std::move(then));
}

void WalkAhead::PlanLevel(const std::vector<CursorRead>& reads, int depth, const WalkOrder& level) {
  uint32_t index = 0;
  for (const CursorRead& read : reads) {
    if (read.status.result != platform::ERROR_SUCCESS) continue;
    WalkOrder order = level;
    order.push_back(index++);
    if (!TakeEarly(read.entry)) PlanEntry(read.entry, depth, std::move(order));
  }
}

void WalkAhead::PlanEarly(const std::vector<platform::NetEntry>& servers) {
  uint32_t index = 0;
  for (const platform::NetEntry& server : servers) {
    {
      std::lock_guard lock(earlyMutex_);
      early_.insert(EntryKey(server));
    }
    // Servers lie two levels below the root: the provider's, then their workgroup's.
    PlanEntry(server, 2, {index++});
  }
}

bool WalkAhead::TakeEarly(const platform::NetEntry& entry) {
  std::lock_guard lock(earlyMutex_);
  if (early_.empty()) return false;
  const auto found = early_.find(EntryKey(entry));
  if (found == early_.end()) return false;
  early_.erase(found);
  return true;
}

void WalkAhead::PlanEntry(const platform::NetEntry& entry, int depth, WalkOrder order) {
  auto plan = std::make_shared<EntryPlan>();
  plan->name = CutAtNul(entry.remoteName);
  plan->order = std::move(order);
  if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SERVER) {
    if (rules_.platformId == 2)
      ListSharesNT(plan, 0, 1);
    else
      ListShares9x(plan);
  } else if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SHARE &&
             !NamesMoreThanAShare(plan->name)) {
    Probe(plan, 0);
  }
  if ((entry.usage & platform::RESOURCEUSAGE_CONTAINER) == 0 || depth >= rules_.maxDepth) return;
  WalkCall open;
  open.kind = WalkCall::Kind::Open;
  open.parent = PassedBack(entry);
  WalkOrder children = plan->order;
  children.push_back(1);
  scheduler_.Schedule(std::move(open), children, [this, depth, children](const WalkAnswer& answer) {
    if (answer.status.result == platform::ERROR_SUCCESS)
      PlanLevel(answer.reads, depth + 1, children);
  });
}

void WalkAhead::ListSharesNT(const Plan& plan, uint32_t resumeHandle, int calls) {
  WalkCall call;
  call.kind = WalkCall::Kind::SharesNT;
  call.wideServer = platform::WideFromNarrow(plan->name);
  call.resumeHandle = resumeHandle;
  Ask(plan, std::move(call), [this, plan, calls](const WalkAnswer& answer) {
    const uint32_t result = answer.status.result;
    if (result == platform::ERROR_SUCCESS || result == platform::ERROR_MORE_DATA) {
      const std::vector<std::u16string>& names = answer.sharesNT.names;
      for (const std::u16string& wide : names) {
        const std::string name = NtShareName(wide);
        if (platform::IsUncComponent(name)) Prove(plan, SharePath(plan->name, name), true);
      }
      // The walk asks again while the service answers "more data" with names.
      if (result == platform::ERROR_MORE_DATA && !names.empty()) {
        if (calls < kListingCallsAhead) {
          ListSharesNT(plan, answer.sharesNT.nextResumeHandle, calls + 1);
          return;
        }
        std::lock_guard lock(plan->mutex);
        plan->undecided = true;
      }
    }
    {
      std::lock_guard lock(plan->mutex);
      plan->listed = true;
    }
    ProbeWhenListed(plan);
  });
}

void WalkAhead::ListShares9x(const Plan& plan) {
  WalkCall call;
  call.kind = WalkCall::Kind::Shares9x;
  call.text = plan->name;
  Ask(plan, std::move(call), [this, plan](const WalkAnswer& answer) {
    const uint32_t result = answer.status.result;
    bool complete = false;
    if (result == platform::ERROR_SUCCESS || result == platform::ERROR_MORE_DATA) {
      // What the walk reads from its fixed buffer, and how it tells a complete listing.
      const std::vector<std::string>& names = answer.shares9x.names;
      const size_t delivered = std::min<size_t>(names.size(), CNetSearchJob::k9xRecordsThatFit);
      for (size_t index = 0; index < delivered; ++index) {
        const std::string name = Share9xName(names[index]);
        if (platform::IsUncComponent(name)) Prove(plan, SharePath(plan->name, name), true);
      }
      const size_t available =
          std::min<size_t>(std::max<size_t>(names.size(), answer.shares9x.available), 0xFFFF);
      complete = delivered >= available && delivered == names.size() &&
                 result != platform::ERROR_MORE_DATA;
    }
    {
      std::lock_guard lock(plan->mutex);
      plan->listed = true;
      plan->complete = complete;
    }
    ProbeWhenListed(plan);
  });
}

void WalkAhead::Prove(const Plan& plan, const std::string& location, bool counts) {
  std::string checkPath = rules_.checkPath(location);
  if (!platform::IsUncPath(checkPath)) {
    std::lock_guard lock(plan->mutex);
    if (counts) plan->undecided = true;
    return;
  }
  if (!counts) {
    WalkCall call;
    call.kind = WalkCall::Kind::Find;
    call.text = std::move(checkPath);
    Ask(plan, std::move(call), [](const WalkAnswer&) {});
    return;
  }
  {
    std::lock_guard lock(plan->mutex);
    ++plan->proofsOpen;
  }
  WalkCall call;
  call.kind = WalkCall::Kind::Find;
  call.text = std::move(checkPath);
  Ask(plan, std::move(call), [this, plan](const WalkAnswer& answer) {
    {
      std::lock_guard lock(plan->mutex);
      --plan->proofsOpen;
      if (answer.status.result == platform::ERROR_SUCCESS) plan->proven = true;
    }
    ProbeWhenListed(plan);
  });
}

void WalkAhead::ProbeWhenListed(const Plan& plan) {
  {
    std::lock_guard lock(plan->mutex);
    if (!plan->listed || plan->proofsOpen > 0 || plan->undecided || plan->probed) return;
    plan->probed = true;
    // The walk probes a server whose listing proved nothing; on the 95 line also one whose
    // listing was incomplete.
    const bool listingFound = plan->proven && (rules_.platformId == 2 || plan->complete);
    if (listingFound) return;
  }
  Probe(plan, 0);
}

void WalkAhead::Probe(const Plan& plan, size_t folder) {
  WalkCall call;
  call.kind = WalkCall::Kind::Find;
  call.text = ProbePattern(plan->name, kProbeFolders[folder]);
  const std::string pattern = call.text;
  Ask(plan, std::move(call), [this, plan, folder, pattern](const WalkAnswer& answer) {
    if (answer.status.result == platform::ERROR_SUCCESS) {
      Prove(plan, pattern.substr(0, pattern.size() - 2), false);
    } else if (folder + 1 < kProbeFolders.size()) {
      Probe(plan, folder + 1);
    } else if (std::optional<std::string> fallback = FallbackCandidate(plan->name)) {
      Prove(plan, *fallback, false);
    }
  });
}
