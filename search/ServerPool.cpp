// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/ServerPool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

// The piece whose work the calling thread is doing, if any.
thread_local const void* workOfThisThread = nullptr;

bool SameEntry(const platform::NetEntry& one, const platform::NetEntry& other) {
  return one.scope == other.scope && one.type == other.type &&
         one.displayType == other.displayType && one.usage == other.usage &&
         one.localName == other.localName && one.remoteName == other.remoteName &&
         one.comment == other.comment && one.provider == other.provider &&
         one.backendKey == other.backendKey;
}

}  // namespace

// One piece of the walk's order: a server's work and what it wrote, or what the walk itself
// wrote after handing over a server.
struct ServerPool::Piece : OutputHolder {
  explicit Piece(ServerPool& owner) : pool(owner) {}
  void Hold(HeldOutput output) override { pool.Hold(*this, std::move(output)); }

  ServerPool& pool;
  bool server = false;
  platform::NetEntry entry;
  int depth = 0;
  ServerPool::Work work;
  enum class State { Waiting, Running, Ended } state = State::Ended;
  std::deque<HeldOutput> held;
  size_t bytes = 0;
  // In the walk's order; an offered server is not until the walk takes it.
  bool inOrder = false;
  bool startedOffered = false;
  bool dropped = false;
};

void ServerPool::WalkHolder::Hold(HeldOutput output) { pool_.HoldForWalk(std::move(output)); }

ServerPool::ServerPool(int calls, std::function<void(HeldOutput&)> writeOut,
                       std::function<bool()> abandoned, std::function<void()> endCalls,
                       Bounds bounds)
    : places_(static_cast<size_t>(std::max(calls, 1))),
      bounds_(bounds),
      writeOut_(std::move(writeOut)),
      abandoned_(std::move(abandoned)),
      endCalls_(std::move(endCalls)),
      walkHolder_(*this) {
  for (size_t index = 0; index < places_; ++index) {
    try {
      threads_.emplace_back(&ServerPool::Serve, this);
    } catch (const std::system_error&) {
      // Fewer threads only work on fewer servers at once; with none the walk does all itself.
      break;
    }
  }
}

ServerPool::~ServerPool() { Finish(); }

bool ServerPool::InServerWork() { return workOfThisThread != nullptr; }

bool ServerPool::Offer(const platform::NetEntry& server, int depth, Work work) {
  {
    std::lock_guard lock(mutex_);
    // With one place, the walk's, offered work could never start before the walk took it.
    if (finished_ || threads_.empty() || places_ < 2 || offered_.size() >= bounds_.serversOffered)
      return false;
    auto piece = std::make_shared<Piece>(*this);
    piece->server = true;
    piece->entry = server;
    piece->depth = depth;
    piece->work = std::move(work);
    piece->state = Piece::State::Waiting;
    offered_.push_back(std::move(piece));
  }
  workCv_.notify_all();
  return true;
}

void ServerPool::Run(const platform::NetEntry& server, int depth, Work work) {
  if (threads_.empty()) {
    work();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Piece> piece;
    const auto offered = std::find_if(offered_.begin(), offered_.end(), [&](const auto& candidate) {
      return candidate->depth == depth && SameEntry(candidate->entry, server);
    });
    if (offered != offered_.end()) {
      piece = *offered;
      offered_.erase(offered);
    } else {
      piece = std::make_shared<Piece>(*this);
      piece->server = true;
      piece->entry = server;
      piece->depth = depth;
      piece->work = std::move(work);
      piece->state = Piece::State::Waiting;
    }
    piece->inOrder = true;
    // What the walk wrote so far stays before this server's output, what it writes next after.
    walkPiece_ = nullptr;
    order_.push_back(std::move(piece));
    ++serversInOrder_;
  }
  workCv_.notify_all();
  WriteOutReady();
  // Down to half, so that the walk and the pool do not hand over their places server by server.
  if (serversInOrder_ >= bounds_.serversInOrder)
    WaitAndWriteOut([&] { return serversInOrder_ <= bounds_.serversInOrder / 2; });
}

void ServerPool::WriteOutReady() {
  // What is written out now is written, not held again.
  SetThisThreadsHolder(nullptr);
  for (;;) {
    std::deque<HeldOutput> records;
    bool whole = false;
    {
      std::lock_guard lock(mutex_);
      if (order_.empty()) break;
      Piece& next = *order_.front();
      records.swap(next.held);
      heldBytes_ -= next.bytes;
      next.bytes = 0;
      // The walk's own output is whole once it is next: the walk is here, not writing.
      whole = !next.server || next.state == Piece::State::Ended;
      if (whole) {
        if (&next == walkPiece_) walkPiece_ = nullptr;
        if (next.server) --serversInOrder_;
        order_.pop_front();
      }
    }
    // Room was made, or another piece is next now and may hold by its own bound.
    if (!records.empty() || whole) heldCv_.notify_all();
    for (HeldOutput& record : records) writeOut_(record);
    if (!whole) break;
  }
  UpdateWalkHolder();
}

void ServerPool::UpdateWalkHolder() {
  std::lock_guard lock(mutex_);
  SetThisThreadsHolder(order_.empty() ? nullptr : &walkHolder_);
}

void ServerPool::Finish() {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    for (const std::shared_ptr<Piece>& piece : offered_) Drop(*piece);
    offered_.clear();
  }
  heldCv_.notify_all();
  WaitAndWriteOut([&] { return order_.empty() && running_ == 0; });
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  workCv_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  SetThisThreadsHolder(nullptr);
}

void ServerPool::Drop(Piece& piece) {
  piece.dropped = true;
  heldBytes_ -= piece.bytes;
  piece.held.clear();
  piece.bytes = 0;
  if (piece.state == Piece::State::Waiting) piece.state = Piece::State::Ended;
}

void ServerPool::Hold(Piece& piece, HeldOutput output) {
  std::unique_lock lock(mutex_);
  auto mayHold = [&] {
    if (piece.dropped) return true;
    const bool next = !order_.empty() && order_.front().get() == &piece;
    return next ? piece.bytes <= bounds_.heldBytesOfTheNext : heldBytes_ <= bounds_.heldBytes;
  };
  if (!mayHold()) {
    // Waiting for the walk to write out is no work on the network: another thread may work.
    --placesTaken_;
    workCv_.notify_all();
    walkCv_.notify_one();
    heldCv_.wait(lock, mayHold);
    workCv_.wait(lock, [&] { return placesTaken_ < places_ && !walkWantsPlace_; });
    ++placesTaken_;
  }
  if (piece.dropped) return;
  const size_t bytes = output.Bytes();
  piece.bytes += bytes;
  heldBytes_ += bytes;
  piece.held.push_back(std::move(output));
}

void ServerPool::HoldForWalk(HeldOutput output) {
  Piece* mine = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (walkPiece_ == nullptr) {
      auto piece = std::make_shared<Piece>(*this);
      piece->inOrder = true;
      walkPiece_ = piece.get();
      order_.push_back(std::move(piece));
    }
    const size_t bytes = output.Bytes();
    walkPiece_->bytes += bytes;
    heldBytes_ += bytes;
    walkPiece_->held.push_back(std::move(output));
    if (heldBytes_ > bounds_.heldBytes || walkPiece_->bytes > bounds_.heldBytesOfTheNext) mine = walkPiece_;
  }
  // Too much waits: the walk goes on once its own output is written out.
  if (mine != nullptr) WaitAndWriteOut([&] { return walkPiece_ != mine; });
}

std::shared_ptr<ServerPool::Piece> ServerPool::NextWork() {
  // The walk's servers first, in its order: the next to be written out never waits behind work
  // that the walk may never take, and one place is always left for it.
  for (const std::shared_ptr<Piece>& piece : order_)
    if (piece->server && piece->state == Piece::State::Waiting) return piece;
  if (startedOffered_ + 1 < places_)
    for (const std::shared_ptr<Piece>& piece : offered_)
      if (piece->state == Piece::State::Waiting) return piece;
  return nullptr;
}

void ServerPool::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::shared_ptr<Piece> piece;
    workCv_.wait(lock, [&] {
      if (ending_) return true;
      if (placesTaken_ >= places_ || walkWantsPlace_) return false;
      piece = NextWork();
      return piece != nullptr;
    });
    if (!piece) return;
    // Given up: no further work starts, as the walk reads no further entry.
    if (abandoned_()) {
      piece->state = Piece::State::Ended;
      piece->work = nullptr;
      walkCv_.notify_one();
      continue;
    }
    piece->state = Piece::State::Running;
    ++placesTaken_;
    ++running_;
    if (!piece->inOrder) {
      piece->startedOffered = true;
      ++startedOffered_;
    }
    lock.unlock();

    workOfThisThread = piece.get();
    SetThisThreadsHolder(piece.get());
    piece->work();
    SetThisThreadsHolder(nullptr);
    workOfThisThread = nullptr;

    lock.lock();
    piece->state = Piece::State::Ended;
    piece->work = nullptr;
    --placesTaken_;
    --running_;
    if (piece->startedOffered) --startedOffered_;
    workCv_.notify_all();
    walkCv_.notify_one();
  }
}

bool ServerPool::NextIsReady() const {
  if (order_.empty()) return false;
  const Piece& next = *order_.front();
  return next.bytes > 0 || !next.server || next.state == Piece::State::Ended;
}

void ServerPool::WaitAndWriteOut(const std::function<bool()>& done) {
  constexpr auto kRecheck = std::chrono::milliseconds(50);
  std::unique_lock lock(mutex_);
  --placesTaken_;
  workCv_.notify_all();
  bool waiting = true;
  // Writing out is what lets held work go on, so the walk never sleeps while there is some.
  auto wake = [&] { return (waiting ? done() : placesTaken_ < places_) || NextIsReady(); };
  for (;;) {
    if (waiting && done()) {
      waiting = false;
      walkWantsPlace_ = true;
    }
    if (!waiting && placesTaken_ < places_) break;
    if (NextIsReady()) {
      lock.unlock();
      WriteOutReady();
      lock.lock();
      continue;
    }
    if (!abandoned_()) {
      walkCv_.wait(lock, wake);
    } else if (!walkCv_.wait_for(lock, kRecheck, wake)) {
      lock.unlock();
      endCalls_();
      lock.lock();
    }
  }
  walkWantsPlace_ = false;
  ++placesTaken_;
  // Held back while the walk wanted its place.
  if (placesTaken_ < places_) workCv_.notify_all();
}
