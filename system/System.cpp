// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/System.h"

namespace platform {

System::System(std::unique_ptr<NetworkBackend> network, VersionQuery versionQuery)
    : System(std::move(network), unattended_, std::move(versionQuery)) {}

System::System(std::unique_ptr<NetworkBackend> network, platform::Desktop& desktop, VersionQuery versionQuery)
    : network_(std::move(network)),
      desktop_(desktop),
      cursor_(desktop_),
      provider_(*network_),
      shares_(*network_),
      files_(*network_),
      versionQuery_(std::move(versionQuery)) {}

}  // namespace platform
