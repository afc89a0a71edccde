// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// DNS service records (SRV), as a domain publishes where its directory servers are. The answer
// comes from whatever DNS server the host uses and is read as outside input: every record is
// checked, at most kMaximumSrvTargets are kept, and a target must be a well-formed host name.
// It asks no other record type and follows no further name.
namespace platform::discovery {

struct SrvTarget {
  std::string host;  // without a trailing dot
  uint16_t port = 0;
  uint16_t priority = 0;
  uint16_t weight = 0;
};

inline constexpr size_t kMaximumSrvTargets = 32;

// The SRV records of a DNS answer message (as res_nquery returns it), ordered as clients should
// try them: lower priority first, then higher weight. Records of other types, the "." target
// (no such service) and malformed records are left out; a message that cannot be parsed at all
// gives none.
std::vector<SrvTarget> ParseSrvAnswer(const unsigned char* message, size_t length);

// Asks the host's resolver for the SRV records of name, each server given about bound to
// answer (whole seconds, at least one). Empty on failure, with the reason in problem.
std::vector<SrvTarget> LookUpSrv(const std::string& name, std::chrono::milliseconds bound,
                                 std::string& problem);

}  // namespace platform::discovery
