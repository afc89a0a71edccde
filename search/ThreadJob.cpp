// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/ThreadJob.h"

#include <system_error>

const CRuntimeClass CThreadJob::classCThreadJob{"CThreadJob"};

// A derived job has already waited for its worker in its own destructor; this second wait only
// matters for a job that forgot to, and keeps std::thread from ending the process.
CThreadJob::~CThreadJob() { AbandonAndWait(); }

const CRuntimeClass* CThreadJob::GetRuntimeClass() const { return &classCThreadJob; }

bool CThreadJob::Start(platform::WindowHandle window, uint32_t message) {
  if (IsRunning()) return false;
  // The previous worker has cleared m_pThread, so it is at most returning from ThreadProc.
  if (worker_.joinable()) worker_.join();

  m_hTargetWnd = window;
  m_nMessage = message;
  m_bStop = 0;
  m_nResult = 0;
  // Marked running before the thread exists: a worker that ends at once must find its own
  // mark to clear, not have it set again behind its back.
  m_pThread = &worker_;
  try {
    worker_ = std::thread(&CThreadJob::ThreadProc, this);
  } catch (const std::system_error&) {
    m_pThread = nullptr;
    return false;
  }
  return true;
}

void CThreadJob::Stop() { m_bStop = 1; }

bool CThreadJob::WaitUntilEnded(const platform::Deadline& deadline) {
  std::unique_lock lock(endMutex_);
  return ended_.wait_until(lock, deadline.When(), [this] { return !IsRunning(); });
}

void CThreadJob::Post(platform::WParam code, platform::LParam value) {
  if (m_hTargetWnd == 0 || m_nMessage == 0 || IsAbandoned()) return;
  // A window that is gone drops the message; nobody needs to hear of it.
  (void)platform::PostMessage(m_hTargetWnd, m_nMessage, code, value);
}

uint32_t CThreadJob::ThreadProc(CThreadJob* job) {
  const uint32_t result = job->Run();
  job->m_nResult = result;
  {
    // Under the lock, so that a waiter that has just found the worker running is already
    // waiting when the notice comes.
    std::lock_guard lock(job->endMutex_);
    job->m_pThread = nullptr;
  }
  job->ended_.notify_all();
  return result;
}

void CThreadJob::AbandonAndWait() {
  abandoned_ = true;
  if (!worker_.joinable()) return;
  OnAbandoned();
  // A job ended from its own worker cannot wait for itself.
  if (worker_.get_id() == std::this_thread::get_id())
    worker_.detach();
  else
    worker_.join();
}
