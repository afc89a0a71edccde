// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/NetworkBackend.h"
#include "support/ForwardingBackend.h"

// Passes every call on and adds up the time spent on calls about one host, so that a test can
// say what a silent server cost the whole search.
namespace smbtest {

class TimedBackend : public ForwardingBackend {
 public:
  TimedBackend(std::unique_ptr<platform::NetworkBackend> inner, std::string host)
      : ForwardingBackend(std::move(inner)), host_(std::move(host)) {}

  platform::CallStatus OpenEnum(const platform::NetEntry* parent,
                                std::unique_ptr<platform::EnumCursor>& cursor) override;
  platform::CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                   platform::ShareBatchNT& batch) override;
  platform::CallStatus ShareEnum9x(const std::string& server,
                                   platform::ShareBatch9x& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;

  long Milliseconds() const { return milliseconds_; }
  int Calls() const { return calls_; }

 private:
  // Times the call when the name belongs to the host (\\HOST or \\HOST\...).
  template <typename Call>
  auto Time(const std::string& name, Call call);

  std::string host_;
  std::atomic<long> milliseconds_{0};
  std::atomic<int> calls_{0};
};

}  // namespace smbtest
