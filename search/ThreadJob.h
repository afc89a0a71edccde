// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/Deadline.h"
#include "system/Window.h"

struct CRuntimeClass {
  const char* m_lpszClassName;
};

// Work on a worker thread that reports to a window by posted messages. Stop() is a request that
// the job reads when its work ends; it neither interrupts nor waits. Abandon() is for the job's
// owner going away: the work ends at its next check and the owner waits for the worker, so that
// no worker outlives its job.
class CThreadJob {
 public:
  CThreadJob() = default;
  CThreadJob(const CThreadJob&) = delete;
  CThreadJob& operator=(const CThreadJob&) = delete;
  virtual ~CThreadJob();

  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual void Serialize() {}
  virtual uint32_t Run() = 0;
  // False when no worker could be made, or while the previous worker still runs.
  virtual bool Start(platform::WindowHandle window, uint32_t message);
  virtual void Stop();
  // Blocks until no worker runs any more, or until the deadline: false when one still runs then.
  // For the owner that must not start the next work while the last worker is still returning.
  [[nodiscard]] bool WaitUntilEnded(const platform::Deadline& deadline);

  void Post(platform::WParam code, platform::LParam value);
  static uint32_t ThreadProc(CThreadJob* job);

  bool IsRunning() const { return m_pThread.load() != nullptr; }
  bool IsAbandoned() const { return abandoned_.load(); }

  static const CRuntimeClass classCThreadJob;

 protected:
  // Ends the work at its next check and waits for the worker. Derived destructors call it first,
  // before their own members go.
  void AbandonAndWait();
  // Called by AbandonAndWait after the work has been told to end and before the wait, while a
  // worker may still run: the place to cut short what the work is waiting for.
  virtual void OnAbandoned() {}

  std::atomic<std::thread*> m_pThread{nullptr};
  platform::WindowHandle m_hTargetWnd = 0;
  uint32_t m_nMessage = 0;
  std::atomic<uint32_t> m_nResult{0};
  std::atomic<int> m_bStop{0};

 private:
  std::thread worker_;
  std::atomic<bool> abandoned_{false};
  // The worker's end, for WaitUntilEnded.
  std::mutex endMutex_;
  std::condition_variable ended_;
};
