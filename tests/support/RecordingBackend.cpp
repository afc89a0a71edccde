// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingBackend.h"

#include <algorithm>

#include "base/TextConversion.h"

template <typename Result>
Result RecordingBackend::Record(std::string text, const std::function<Result()>& call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(text), std::this_thread::get_id()});
    mostAtOnce_ = std::max(mostAtOnce_, ++inProgress_);
  }
  if (latency_.count() > 0) std::this_thread::sleep_for(latency_);
  Result result = call();
  std::lock_guard lock(mutex_);
  --inProgress_;
  return result;
}

platform::CallStatus RecordingBackend::OpenEnum(const platform::NetEntry* parent,
                                                std::unique_ptr<platform::EnumCursor>& cursor) {
  const std::string text =
      parent == nullptr ? "open ROOT" : "open " + parent->remoteName + " " + parent->backendKey;
  return Record<platform::CallStatus>(text,
                                      [&] { return ForwardingBackend::OpenEnum(parent, cursor); });
}

platform::CallStatus RecordingBackend::ShareEnumNT(const std::u16string& server,
                                                   uint32_t resumeHandle,
                                                   platform::ShareBatchNT& batch) {
  return Record<platform::CallStatus>(
      "nt " + platform::NarrowFromWide(server) + " " + std::to_string(resumeHandle),
      [&] { return ForwardingBackend::ShareEnumNT(server, resumeHandle, batch); });
}

platform::CallStatus RecordingBackend::ShareEnum9x(const std::string& server,
                                                   platform::ShareBatch9x& batch) {
  return Record<platform::CallStatus>(
      "9x " + server, [&] { return ForwardingBackend::ShareEnum9x(server, batch); });
}

uint32_t RecordingBackend::FindFirst(const std::string& uncPattern) {
  return Record<uint32_t>("find " + uncPattern,
                          [&] { return ForwardingBackend::FindFirst(uncPattern); });
}

std::vector<RecordingBackend::Call> RecordingBackend::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> RecordingBackend::Lookups() const {
  std::vector<std::string> lookups;
  for (const Call& call : Calls())
    if (call.text.rfind("find ", 0) == 0) lookups.push_back(call.text.substr(5));
  return lookups;
}

std::vector<std::string> RecordingBackend::SortedCalls() const {
  std::vector<std::string> texts;
  for (const Call& call : Calls()) texts.push_back(call.text);
  std::sort(texts.begin(), texts.end());
  return texts;
}

int RecordingBackend::MostAtOnce() const {
  std::lock_guard lock(mutex_);
  return mostAtOnce_;
}

int RecordingBackend::InProgress() const {
  std::lock_guard lock(mutex_);
  return inProgress_;
}

void RecordingBackend::SetSurvey(platform::SourceSurvey survey) {
  std::lock_guard lock(mutex_);
  survey_ = std::move(survey);
}

platform::SourceSurvey RecordingBackend::SurveySources() {
  std::lock_guard lock(mutex_);
  ++surveysTaken_;
  return survey_;
}

void RecordingBackend::UseSurvey(platform::SourceSurvey survey) {
  std::lock_guard lock(mutex_);
  surveysUsed_.push_back(std::move(survey));
}

int RecordingBackend::SurveysTaken() const {
  std::lock_guard lock(mutex_);
  return surveysTaken_;
}

std::vector<platform::SourceSurvey> RecordingBackend::SurveysUsed() const {
  std::lock_guard lock(mutex_);
  return surveysUsed_;
}
