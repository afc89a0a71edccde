// SPDX-License-Identifier: GPL-3.0-or-later
#include "smb/CallOrderBackend.h"

#include "base/TextConversion.h"

namespace smbtest {
namespace {

// The call that this thread is making, for the gate questions it leads to.
thread_local std::string currentCall;

// Names this thread's call while it runs.
class CallScope {
 public:
  explicit CallScope(std::string call) { currentCall = std::move(call); }
  ~CallScope() { currentCall.clear(); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

}  // namespace

void CallOrderBackend::Note(std::string event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::vector<std::string> CallOrderBackend::Events() {
  std::lock_guard lock(mutex_);
  return events_;
}

void CallOrderBackend::NoteGateQuestion(const std::string& host) {
  Note("gate " + host + " during " + currentCall);
}

platform::CallStatus CallOrderBackend::OpenEnum(const platform::NetEntry* parent,
                                                std::unique_ptr<platform::EnumCursor>& cursor) {
  CallScope scope("open " + (parent ? parent->remoteName : std::string("-")));
  Note("start " + currentCall);
  return ForwardingBackend::OpenEnum(parent, cursor);
}

platform::CallStatus CallOrderBackend::ShareEnumNT(const std::u16string& server,
                                                   uint32_t resumeHandle,
                                                   platform::ShareBatchNT& batch) {
  CallScope scope("list " + platform::NarrowFromWide(server));
  Note("start " + currentCall);
  return ForwardingBackend::ShareEnumNT(server, resumeHandle, batch);
}

uint32_t CallOrderBackend::FindFirst(const std::string& uncPattern) {
  CallScope scope("find " + uncPattern);
  Note("start " + currentCall);
  return ForwardingBackend::FindFirst(uncPattern);
}

std::vector<platform::NetEntry> CallOrderBackend::BeginSurvey() {
  std::vector<platform::NetEntry> servers = ForwardingBackend::BeginSurvey();
  Note("return begin-survey");
  return servers;
}

platform::SourceSurvey CallOrderBackend::SurveySources() {
  platform::SourceSurvey survey = ForwardingBackend::SurveySources();
  Note("return survey-sources");
  return survey;
}

}  // namespace smbtest
