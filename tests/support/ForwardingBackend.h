// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "platform/NetworkBackend.h"

// Passes every call on to another backend, so that a test backend overrides only the calls it
// watches and cannot forget one when the interface grows.
class ForwardingBackend : public platform::NetworkBackend {
 public:
  explicit ForwardingBackend(std::unique_ptr<platform::NetworkBackend> inner)
      : inner_(std::move(inner)) {}

  platform::CallStatus OpenEnum(const platform::NetEntry* parent,
                                std::unique_ptr<platform::EnumCursor>& cursor) override {
    return inner_->OpenEnum(parent, cursor);
  }
  platform::CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                   platform::ShareBatchNT& batch) override {
    return inner_->ShareEnumNT(server, resumeHandle, batch);
  }
  platform::CallStatus ShareEnum9x(const std::string& server,
                                   platform::ShareBatch9x& batch) override {
    return inner_->ShareEnum9x(server, batch);
  }
  uint32_t FindFirst(const std::string& uncPattern) override {
    return inner_->FindFirst(uncPattern);
  }
  std::vector<platform::NetEntry> BeginSurvey() override { return inner_->BeginSurvey(); }
  platform::SourceSurvey SurveySources() override { return inner_->SurveySources(); }
  platform::SourceSurvey SurveyAsServersArrive(const ServerArrived& arrived) override {
    return inner_->SurveyAsServersArrive(arrived);
  }
  void UseSurvey(platform::SourceSurvey survey) override { inner_->UseSurvey(std::move(survey)); }
  int Concurrency() const override { return inner_->Concurrency(); }
  void AbandonCalls() override { inner_->AbandonCalls(); }
  void ResumeCalls() override { inner_->ResumeCalls(); }
  uint32_t SupplyCredentials(const std::string& uncPath,
                             const platform::Credentials* credentials) override {
    return inner_->SupplyCredentials(uncPath, credentials);
  }
  uint32_t RememberCredentials(const std::string& uncPath) override {
    return inner_->RememberCredentials(uncPath);
  }
  std::vector<std::string> TakeNotices() override { return inner_->TakeNotices(); }

 private:
  std::unique_ptr<platform::NetworkBackend> inner_;
};
