// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ForwardingBackend.h"

// Keeps every call asked of a backend, in the order the calls began, with the thread that made
// it, and how many were in progress at once; each call can be made to take a fixed time more,
// so that work done at the same time shows as overlap. Tests see from it what a caller passed
// on, which calls ran twice, and whether anything ran beside the caller's own thread. It answers
// a survey of sources that the test sets and keeps the surveys handed back.
class RecordingBackend : public ForwardingBackend {
 public:
  struct Call {
    // "open ROOT" / "open NAME KEY", "nt SERVER RESUME", "9x SERVER", "find PATTERN".
    std::string text;
    std::thread::id thread;
  };

  using ForwardingBackend::ForwardingBackend;

  void SetLatency(std::chrono::milliseconds latency) { latency_ = latency; }

  platform::CallStatus OpenEnum(const platform::NetEntry* parent,
                                std::unique_ptr<platform::EnumCursor>& cursor) override;
  platform::CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                   platform::ShareBatchNT& batch) override;
  platform::CallStatus ShareEnum9x(const std::string& server,
                                   platform::ShareBatch9x& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;

  void SetSurvey(platform::SourceSurvey survey);
  platform::SourceSurvey SurveySources() override;
  void UseSurvey(platform::SourceSurvey survey) override;
  int SurveysTaken() const;
  std::vector<platform::SourceSurvey> SurveysUsed() const;

  std::vector<Call> Calls() const;
  // The patterns of the file lookups, in order.
  std::vector<std::string> Lookups() const;
  // The texts of every call, sorted: equal for two runs that asked the same of the network.
  std::vector<std::string> SortedCalls() const;
  int MostAtOnce() const;
  int InProgress() const;

 private:
  template <typename Result>
  Result Record(std::string text, const std::function<Result()>& call);

  std::chrono::milliseconds latency_{0};
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  int inProgress_ = 0;
  int mostAtOnce_ = 0;
  platform::SourceSurvey survey_;
  int surveysTaken_ = 0;
  std::vector<platform::SourceSurvey> surveysUsed_;
};
