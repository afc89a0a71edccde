// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sim/SharedDirectory.h"

namespace platform::sim {

std::optional<std::string> HostPathBelowShare(const UncPath& path, const std::string& shareDirectory) {
  std::string hostPath = shareDirectory;
  for (const std::string& component : path.below) {
    if (!IsUncComponent(component) || component == "..") return std::nullopt;
    hostPath += '/';
    hostPath += component;
  }
  return hostPath;
}

}  // namespace platform::sim
