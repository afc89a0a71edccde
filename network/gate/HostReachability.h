// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

// Whether a host may be handed to libsmbclient, as the backend asks it: the gate in the same
// process, or the program's gate when the backend runs in a network helper, so that every helper
// shares one verdict per host.
namespace platform::gate {

class HostReachability {
 public:
  virtual ~HostReachability() = default;
  // 0 when the host may be asked, else the cause; urlAddress as HostGate::Check gives it.
  virtual uint32_t Check(const std::string& host, std::string* urlAddress = nullptr) = 0;
  // A server that discovery found at an IPv4 address.
  virtual void Learn(const std::string& name, const std::string& address) = 0;
  // After a Check that found the name nowhere (ERROR_BAD_NETPATH): how it was looked for, for
  // the user to read; empty when the gate does not know.
  virtual std::string NotFoundReport(const std::string& host) = 0;
};

}  // namespace platform::gate
