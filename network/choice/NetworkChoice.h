// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include "platform/NetworkBackend.h"

// The one place that knows every network backend: the program chooses its backend here once, at
// start-up, and links them all through this unit; every other part sees only the interface.
namespace platform {

// The backend that the setting names (the TOLLVANE_NETWORK variable): null or "smb" for the real
// network (served by network helper processes, so that the program never loads libsmbclient,
// with discovery as TOLLVANE_DISCOVERY and TOLLVANE_DISCOVERY_WINDOW say), "sim:PATH" for a
// simulated network read from PATH. Null with a reason on failure.
std::unique_ptr<NetworkBackend> CreateNetworkBackend(const char* setting, std::string& error);

}  // namespace platform
