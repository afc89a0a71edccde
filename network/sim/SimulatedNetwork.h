// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include "platform/NetworkBackend.h"
#include "network/sim/NetworkModel.h"

// The network backend over a parsed network file. The model never changes once built, so any
// number of threads may call at once; a server's delay sleeps on the calling thread alone. How
// many calls it offers to serve at once is a setting, so that a search can be run against the
// same network both ways.
namespace platform::sim {

class SimulatedNetwork : public NetworkBackend {
 public:
  explicit SimulatedNetwork(std::shared_ptr<const NetworkModel> model, int concurrency = 1)
      : model_(std::move(model)), concurrency_(concurrency < 1 ? 1 : concurrency) {}

  CallStatus OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) override;
  CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                         ShareBatchNT& batch) override;
  CallStatus ShareEnum9x(const std::string& server, ShareBatch9x& batch) override;
  uint32_t FindFirst(const std::string& uncPattern) override;
  int Concurrency() const override { return concurrency_; }

 private:
  const Node* NodeByKey(const std::string& backendKey) const;
  const Node* ServerByName(std::string_view name) const;
  const Node* ServerByWideName(const std::u16string& name) const;
  // Waits out the server's delay; false when the server cannot be reached at all.
  bool Reach(const Node& server) const;

  std::shared_ptr<const NetworkModel> model_;
  int concurrency_;
};

}  // namespace platform::sim
