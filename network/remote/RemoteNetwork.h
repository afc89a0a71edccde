// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/NetworkBackend.h"
#include "network/gate/NetworkOptions.h"

// The real network, served by network helper processes that hold libsmbclient and the
// discovery of servers, so that the program's own process loads neither.
namespace platform::remote {

struct RemoteOptions {
  gate::SmbOptions network;
  // Empty: the installed helper, found as FindHelperProgram() says.
  std::string helperProgram;
  // Helpers for the search's calls; 0: as the environment and the machine say
  // (SearchHelperCount).
  size_t searchHelpers = 0;
  // How long a helper may stay silent during one call before it is taken for hung; above every
  // bound of the backend's own (a browse is bounded by the three time-outs together).
  std::chrono::milliseconds callBound{30000};
  std::chrono::milliseconds helloBound{10000};
  // Told which helper asks the gate about which host, before the gate decides: the helper is
  // then inside a call, waiting. For tests that end or freeze a helper in the middle of a call.
  std::function<void(pid_t helper, const std::string& host)> onGateQuestion;
};

std::unique_ptr<NetworkBackend> CreateRemoteNetwork(std::string& error, RemoteOptions options = {});

// TOLLVANE_NETWORK_HELPERS when it holds a number from 1 to 64, else one helper per core, at
// most 8 (beyond that the servers, not the helpers, set the pace).
size_t SearchHelperCount();

// The helper program: tollvane-network-helper beside the running program (a build tree), else in
// the libexec directory as seen from the program's own directory (../libexec/tollvane from
// bin/, whatever the prefix), else in the configured libexec directory. PATH is never searched:
// the helper holds the user's network access. Empty when none exists.
std::string FindHelperProgram();

}  // namespace platform::remote
