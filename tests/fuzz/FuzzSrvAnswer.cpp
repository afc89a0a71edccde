// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>

#include "network/discovery/DnsSrv.h"
#include "network/discovery/ServerNames.h"

// A DNS answer as the domain's DNS server (or anyone who answers in its place) sends it: every
// target kept must be a host name that can be asked for, on a real port, within the bound.
using namespace platform::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<SrvTarget> targets = ParseSrvAnswer(data, size);
  if (targets.size() > kMaximumSrvTargets) __builtin_trap();
  for (size_t index = 0; index < targets.size(); ++index) {
    const SrvTarget& target = targets[index];
    if (!IsDnsHostName(target.host) || target.host.back() == '.' || target.port == 0) __builtin_trap();
    if (index > 0 && targets[index - 1].priority > target.priority) __builtin_trap();
  }
  return 0;
}
