// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/choice/NetworkChoice.h"

#include <cstring>

#include "network/sim/SimNetwork.h"
#include "network/remote/RemoteNetwork.h"

namespace platform {

std::unique_ptr<NetworkBackend> CreateNetworkBackend(const char* setting, std::string& error) {
  if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "smb") == 0)
    return remote::CreateRemoteNetwork(error);
  if (std::strncmp(setting, "sim:", 4) == 0) return sim::LoadSimNetwork(setting + 4, error);
  error = std::string("unknown network backend \"") + setting + "\" (use smb or sim:PATH)";
  return nullptr;
}

}  // namespace platform
