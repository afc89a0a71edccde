// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Logs.h"
#include "platform/NetworkBackend.h"

// How much work and output may wait in a ServerPool.
struct ServerPoolBounds {
  // Work waits while the output held in all is above heldBytes, unless it is the next to be
  // written out; the next waits while its own is above heldBytesOfTheNext.
  size_t heldBytes = 8u << 20;
  size_t heldBytesOfTheNext = 1u << 20;
  // Servers handed over by the walk and not yet written out; the walk waits beyond it.
  size_t serversInOrder = 256;
  // Servers offered and not yet taken by the walk; further offers are refused.
  size_t serversOffered = 1024;
};

// The work of servers side by side: the walk hands each server it meets to the pool, which runs
// that server's whole work on one of its threads from start to end (so the server's calls reach
// the network in their own order), while the walk goes on to the next entry. Whatever a server's
// work writes (log texts, lines for ERROR.log, finds, standard output: see OutputHolder) is held,
// and so is what the walk writes while an earlier server's work is still held; the walk's thread
// writes it all out in the order the walk met it, so that what the user reads is what one thread
// working through the servers in turn would have written.
//
// A server that a source names before the walk has reached its level can be handed over earlier
// (Offer): its work starts then, the walk takes it over when it meets the same entry at the
// same depth, and work that the walk never takes is dropped with everything it wrote.
//
// At most `calls` threads work at once, counting the walk's own (which holds its place while it
// walks and gives it up while it waits). What is held, what waits for a thread and what was
// offered are bounded; work over a bound waits for its turn. It decides nothing about what the
// work does, and it does not stop work: the work looks at the job's own abandonment.
class ServerPool {
 public:
  using Work = std::function<void()>;
  using Bounds = ServerPoolBounds;


  // calls: how many calls the network serves at once. writeOut: what is held, in the walk's
  // order, on the walk's thread without a holder. abandoned and endCalls: while the job is given
  // up, the wait for the work still running ends the calls in flight again and again, since a
  // call that was starting when the owner first ended them would otherwise run to its bound.
  ServerPool(int calls, std::function<void(HeldOutput&)> writeOut, std::function<bool()> abandoned,
             std::function<void()> endCalls, Bounds bounds = {});
  // Finish().
  ~ServerPool();
  ServerPool(const ServerPool&) = delete;
  ServerPool& operator=(const ServerPool&) = delete;

  // From any thread: starts the work for a server that the walk will meet at depth. False when
  // it is refused (the bound of offers, no thread of its own, or the walk has finished); the walk
  // then does that server's work when it meets it.
  bool Offer(const platform::NetEntry& server, int depth, Work work);
  // From the walk's thread, where the walk meets a server at depth: its work, or the work offered
  // for the same entry at that depth, takes the next place in the walk's order.
  void Run(const platform::NetEntry& server, int depth, Work work);
  // From the walk's thread: writes out what has come to its turn.
  void WriteOutReady();
  // From the walk's thread: drops the work that it never took, waits for the rest and writes out
  // everything in order. The pool takes no more work.
  void Finish();

  // Whether the calling thread is doing a server's work for the pool.
  static bool InServerWork();

 private:
  struct Piece;
  class WalkHolder : public OutputHolder {
   public:
    explicit WalkHolder(ServerPool& pool) : pool_(pool) {}
    void Hold(HeldOutput output) override;

   private:
    ServerPool& pool_;
  };

  void Hold(Piece& piece, HeldOutput output);
  void HoldForWalk(HeldOutput output);
  // A thread of the pool.
  void Serve();
  // The next work for a thread, or null. Under the lock.
  std::shared_ptr<Piece> NextWork();
  // The walk's thread waits until done holds, writing out meanwhile, without its place among
  // the threads at work; it has its place again when this returns.
  void WaitAndWriteOut(const std::function<bool()>& done);
  // The walk's thread holds its output while anything before it is held.
  void UpdateWalkHolder();
  // The next piece to be written out has something to write, or is whole. Under the lock.
  bool NextIsReady() const;
  void Drop(Piece& piece);

  const size_t places_;
  const Bounds bounds_;
  std::function<void(HeldOutput&)> writeOut_;
  std::function<bool()> abandoned_;
  std::function<void()> endCalls_;
  WalkHolder walkHolder_;

  std::mutex mutex_;
  // Threads of the pool wait for work and a place, the walk for its turn, held work for room.
  std::condition_variable workCv_;
  std::condition_variable walkCv_;
  std::condition_variable heldCv_;
  // What waits to be written out, in the walk's order: servers' work and the walk's own output.
  std::deque<std::shared_ptr<Piece>> order_;
  // The walk's output after the last server it handed over; null while it writes directly.
  Piece* walkPiece_ = nullptr;
  size_t serversInOrder_ = 0;
  // Offered and not yet taken, in the order offered.
  std::deque<std::shared_ptr<Piece>> offered_;
  size_t heldBytes_ = 0;
  // Threads at work (the walk's own among them while it walks), and those that began offered work.
  size_t placesTaken_ = 1;
  size_t running_ = 0;
  size_t startedOffered_ = 0;
  bool walkWantsPlace_ = false;
  bool finished_ = false;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};
