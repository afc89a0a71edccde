// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <map>
#include <string>

#include "network/remote/helper/HelperServer.h"
#include "network/gate/HostReachability.h"

// The gate as a helper sees it: every question goes to the program, whose gate decides once for
// all its helpers, and what discovery learns goes there too. It keeps no verdict of its own.
namespace platform::remote {

class ParentGate : public gate::HostReachability {
 public:
  explicit ParentGate(HelperServer& server) : server_(server) {}

  uint32_t Check(const std::string& host, std::string* urlAddress = nullptr) override;
  void Learn(const std::string& name, const std::string& address) override;
  std::string NotFoundReport(const std::string& host) override;

 private:
  HelperServer& server_;
  // What the program's gate said of the names it found nowhere, as it said it with its verdict.
  std::map<std::string, std::string> notFoundReports_;
};

}  // namespace platform::remote
