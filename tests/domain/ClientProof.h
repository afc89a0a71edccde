// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "harness/DomainLab.h"

class RecordingDesktop;

// Proofs as the installed program makes them on a desktop of the domain: inside the lab's client
// namespace, through the real network helper, with ERROR.log on.
namespace domaintest {

// The home directory every proof names; the lab's shares hold its marker.
constexpr const char* kHome = "home/Suite/Client";

struct ClientOutcome {
  bool ran = false;       // false: the child crashed or ran past its bound (output says more)
  std::string output;     // what the body returned, or why it did not run
  std::vector<int> proofs;  // one result of ValidateLocation for each location, in order
  std::string errorLog;   // ERROR.log after the proofs
};

// Proves each location in turn with a fresh program in the client, with the extra variables
// (KRB5CCNAME, KRB5_CONFIG, ...) in its environment; before, once the program exists, `before`
// runs in the same process with the program's desktop (to set up the prompt's answers, say).
ClientOutcome ProveInClient(const smbtest::DomainLab& lab, const std::vector<std::string>& locations,
                            const std::vector<std::string>& environment = {},
                            const std::function<void(RecordingDesktop&)>& before = {});

// \\SERVER\SHARE for the lab's servers.
std::string Unc(const std::string& server, const std::string& share);

}  // namespace domaintest
