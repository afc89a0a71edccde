// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/choice/NetworkChoice.h"

#include <cstdlib>
#include <cstring>

#include "network/sim/SimNetwork.h"
#include "network/gate/DiscoverySetting.h"
#include "network/remote/RemoteNetwork.h"

namespace platform {

std::unique_ptr<NetworkBackend> CreateNetworkBackend(const char* setting, std::string& error) {
  if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "smb") == 0) {
    remote::RemoteOptions options;
    if (!gate::ReadDiscoverySetting(std::getenv("TOLLVANE_DISCOVERY"), std::getenv("TOLLVANE_DISCOVERY_WINDOW"),
                                    options.network, error))
      return nullptr;
    return remote::CreateRemoteNetwork(error, options);
  }
  if (std::strncmp(setting, "sim:", 4) == 0) return sim::LoadSimNetwork(setting + 4, error);
  error = std::string("unknown network backend \"") + setting + "\" (use smb or sim:PATH)";
  return nullptr;
}

}  // namespace platform
