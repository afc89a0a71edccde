// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/NetworkBackend.h"
#include "support/ForwardingBackend.h"

// Passes every call on and notes, in the order they happen on any thread, when each call starts
// and when the survey's two steps return: a test can
// then say that one piece of work began before another ended without timing either. It decides
// nothing and changes no answer.
namespace smbtest {

class CallOrderBackend : public ForwardingBackend {
 public:
  explicit CallOrderBackend(std::unique_ptr<platform::NetworkBackend> inner)
      : ForwardingBackend(std::move(inner)) {}

  platform::CallStatus OpenEnum(const platform::NetEntry* parent,
                                std::unique_ptr<platform::EnumCursor>& cursor) override;
  platform::CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                   platform::ShareBatchNT& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;
  std::vector<platform::NetEntry> BeginSurvey() override;
  platform::SourceSurvey SurveySources() override;
  // As its two steps, so that both are noted (the helpers' backend takes it so).
  platform::SourceSurvey SurveyAsServersArrive(const ServerArrived& arrived) override {
    return NetworkBackend::SurveyAsServersArrive(arrived);
  }

  // "start KIND NAME", "return KIND", one per event.
  std::vector<std::string> Events();

 private:
  void Note(std::string event);

  std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace smbtest
